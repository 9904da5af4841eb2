// SPDX-License-Identifier: MIT
#include "settings/settings_sync.h"

#include "core/number_conversion.h"

namespace marvanel {
namespace {

constexpr std::string_view yes = "yes";
constexpr std::string_view no = "no";

void put_into_control(Controls& controls, const SettingRow& row, const Text& value) {
    switch (row.kind) {
        case ValueKind::Index:
            controls.set_selected_index(row.control, truncate_to_int32(text_to_number(value)));
            break;
        case ValueKind::EditText:
            controls.set_text(row.control, value);
            break;
        case ValueKind::CheckBox:
            controls.set_checked(row.control, value == yes);
            break;
        case ValueKind::RadioPair:
            controls.set_checked(value == yes ? row.control : row.second, true);
            break;
    }
}

Text saved_value(const SaveHandler& handler, const Controls& controls) {
    switch (handler.value) {
        case SavedValue::SelectedIndex:
            return number_to_text(controls.selected_index(handler.control));
        case SavedValue::EditText:
            return controls.text(handler.control);
        case SavedValue::CheckedState:
            return Text(controls.checked(handler.control) ? yes : no);
        case SavedValue::Yes:
            return Text(yes);
        case SavedValue::No:
            return Text(no);
    }
    return {};
}

}  // namespace

void load_settings_into_window(Controls& controls, const SettingsFile& file) {
    for (const SettingRow& row : setting_rows()) {
        put_into_control(controls, row, read_value(file, row.section, row.key, row.fallback));
    }
}

void run_save_handler(const SaveHandler& handler, const Controls& controls,
                      const SettingsFile& file) {
    // A failed write changes nothing on disk; the window carries on and the next save retries.
    write_value(file, handler.section, handler.key, saved_value(handler, controls));
}

}  // namespace marvanel
