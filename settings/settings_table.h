// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/control_names.h"

namespace marvanel {

/// How a stored value maps onto its control.
enum class ValueKind {
    Index,     // a list's selected index
    EditText,  // an edit box's text
    CheckBox,  // "yes" checks it
    CheckedUnlessNo,  // only "no" unchecks it: a safeguard a typo must not switch off
    RadioPair,  // "yes" checks `control`, anything else checks `second`
    Word,       // a list item by the word stored for it; an unknown word picks the first item
    ChangedText  // an edit box's text, written only once the user changes it
};

/// One key of set.ini and the control it mirrors.
struct SettingRow {
    std::string_view section;
    std::string_view key;
    ValueKind kind;
    std::string_view fallback;
    control::Name control;
    control::Name second = {};
    std::span<const std::string_view> words = {};  // Word: what each list item is stored as
};

/// Every stored option, in the order loading reads them.
const std::vector<SettingRow>& setting_rows();

enum class ControlEvent { TextChanged, ItemSelected, Clicked };

/// What a save handler writes.
enum class SavedValue { SelectedIndex, EditText, CheckedState, Yes, No, Word };

/// One control event that writes one key.
struct SaveHandler {
    control::Name control;
    ControlEvent event;
    std::string_view section;
    std::string_view key;
    SavedValue value;
    std::span<const std::string_view> words = {};  // Word: what each list item is stored as
    bool only_when_changed = false;  // loading never writes it, not even its default
};

/// The save handlers, one per control and event, derived from the setting rows.
const std::vector<SaveHandler>& save_handlers();

}  // namespace marvanel
