// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/generation_settings.h"
#include "core/secure_random.h"

namespace marvanel::ui {

/// What the strip shows of a layout before any run.
struct LayoutPreview {
    QString sample;          // "样例：" and line 1 as the run makes it
    QString strength;        // "可能组合 1.0×10^16（53.2 比特）"
    QString predictability;  // the exact mode's warning; empty in the secure mode
};

/// The preview of a layout; the sample's random characters come from `random`, never from
/// the exact mode's source, so looking never changes what a run writes.
LayoutPreview layout_preview(const GenerationSettings& settings, SecureRandom& random);

}  // namespace marvanel::ui
