// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "core/control_names.h"
#include "tests/support/fake_controls.h"
#include "tests/support/gbk.h"

namespace marvanel::testing {

/// Fake controls holding the window's item lists, nothing selected.
inline FakeControls fake_window() {
    return FakeControls();
}

/// The layout of a first start: sequence ok from 999, connector "-", five digit zones of
/// lengths 5, 4, 4, 4, 4 without prefix, mixed case, quantity 1000.
inline void set_default_layout(FakeControls& c) {
    c.checks[std::string(control::sequence_on)] = true;
    c.checks[std::string(control::connector_on)] = true;
    c.texts[std::string(control::sequence_prefix)] = "ok";
    c.texts[std::string(control::sequence_start)] = "999";
    c.texts[std::string(control::connector_text)] = "-";
    c.texts[std::string(control::quantity)] = "1000";
    c.indexes[std::string(control::letter_case_list)] = 2;
    for (const auto& zone : control::zones) {
        c.checks[std::string(zone.select)] = true;
        c.checks[std::string(zone.without_prefix)] = true;
        c.texts[std::string(zone.prefix)] = "Prefix";
        c.indexes[std::string(zone.length)] = 4;
        c.indexes[std::string(zone.kind)] = 0;
    }
}

}  // namespace marvanel::testing
