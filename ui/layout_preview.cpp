// SPDX-License-Identifier: MIT
#include "ui/layout_preview.h"

#include "core/code_lines.h"
#include "core/code_space.h"
#include "ui/gbk_text.h"

namespace marvanel::ui {

LayoutPreview layout_preview(const GenerationSettings& settings, SecureRandom& random) {
    LayoutPreview preview;
    // The sample line is built as GBK bytes and turned into Unicode only for display; its random
    // characters come from the caller's SecureRandom, so drawing a preview leaves the exact mode's
    // own source untouched.
    preview.sample = QStringLiteral("样例：") + from_gbk(build_sample_line(settings, random));
    // One bit count feeds both figures in strength: code_count_text renders the number of
    // combinations from it, and the bits themselves show with one decimal.
    const double bits = random_part_bits(settings);
    preview.strength = QStringLiteral("可能组合 %1（%2 比特）")
                           .arg(QString::fromStdString(code_count_text(bits, "×")))
                           .arg(bits, 0, 'f', 1);
    // Only the exact mode sets a warning; in any other mode predictability stays empty, which
    // clears its label.
    if (settings.random_mode == RandomMode::Exact) {
        preview.predictability = QStringLiteral("可预测：需要防伪请勾选安全随机");
    }
    return preview;
}

}  // namespace marvanel::ui
