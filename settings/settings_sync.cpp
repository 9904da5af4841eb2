// SPDX-License-Identifier: MIT
#include "settings/settings_sync.h"

#include <algorithm>

#include "core/number_conversion.h"
#include "platform/gbk_encoding.h"
#include "platform/os_error_words.h"
#include "platform/profile_store.h"
#include "platform/profile_text.h"

namespace marvanel {
namespace {

// The words stored for a checked and an unchecked state; loading compares with them and saving
// writes them.
constexpr std::string_view yes = "yes";
constexpr std::string_view no = "no";

// Sets one control from one stored text by the row's kind. Index parses the text as a number, so
// "2" selects item 2. CheckBox checks only on exactly "yes", and CheckedUnlessNo checks on
// anything but "no", so "Yes" leaves it checked. RadioPair only ever checks: "yes" checks
// row.control, and any other text checks row.second.
void put_into_control(Controls& controls, const SettingRow& row, const Text& value) {
    switch (row.kind) {
        case ValueKind::Index:
            controls.set_selected_index(row.control, truncate_to_int32(text_to_number(value)));
            break;
        case ValueKind::EditText:
        case ValueKind::ChangedText:
            controls.set_text(row.control, value);
            break;
        case ValueKind::CheckBox:
            controls.set_checked(row.control, value == yes);
            break;
        case ValueKind::CheckedUnlessNo:
            controls.set_checked(row.control, value != no);
            break;
        case ValueKind::RadioPair:
            controls.set_checked(value == yes ? row.control : row.second, true);
            break;
        case ValueKind::Word: {
            const auto found = std::find(row.words.begin(), row.words.end(), value);
            // An unknown word gives item 0: with words "txt" and "csv", "csv" selects 1 and "xls"
            // selects 0.
            const auto index = found == row.words.end() ? 0 : found - row.words.begin();
            controls.set_selected_index(row.control, static_cast<int>(index));
            break;
        }
    }
}

// Works as the reverse of put_into_control, reading the control's current state. Each radio
// button's handler stores a fixed yes or no. A Word list selection outside its words, such as -1
// with nothing selected, stores empty text.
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
        case SavedValue::Word: {
            const int index = controls.selected_index(handler.control);
            const bool known = index >= 0 && static_cast<std::size_t>(index) < handler.words.size();
            return known ? Text(handler.words[static_cast<std::size_t>(index)]) : Text();
        }
    }
    return {};
}

// "设置未保存：" + path + "（" + reason + "）" in GBK, the reason in Chinese words.
Text settings_not_saved_text(const platform::OsError& error) {
    return platform::utf8_to_gbk("设置未保存：" + error.path + "（" +
                                 platform::chinese_error_words(error.code) + "）");
}

}  // namespace

// Temporaries go first. file.loading then holds the read text for the whole of load_settings_text,
// so a run_save_handler called while controls are filled sees it.
void load_stored_settings(Controls& controls, SettingsFile& file) {
    // Saves killed before their rename leave temporaries; the start is where they go.
    platform::remove_leftover_temporaries(file.path);
    auto content = platform::read_profile_file(file.path);
    // An unreadable file loads as defaults; its first save then fails visibly.
    file.loading = std::holds_alternative<std::string>(content)
                       ? std::move(std::get<std::string>(content))
                       : std::string();
    load_settings_text(controls, *file.loading);
    // Cleared right after, or later changes the user makes to stored keys would be skipped as if
    // still loading.
    file.loading.reset();
}

void load_settings_text(Controls& controls, std::string_view content) {
    for (const SettingRow& row : setting_rows()) {
        const auto stored = platform::find_profile_value(content, row.section, row.key);
        put_into_control(controls, row, stored.value_or(Text(row.fallback)));
    }
}

Text stored_check_url(std::string_view content) {
    return platform::find_profile_value(content, "Register", "CheckUrl").value_or(Text());
}

// While loading, a ChangedText handler never writes, and any other handler writes only when the
// read text lacks its key, so only defaults reach disk: a file without [Sequence] start would get
// start=999.
void run_save_handler(const SaveHandler& handler, Controls& controls, SettingsFile& file) {
    // Loading never writes back what it read: that could only cut or trim a stored value.
    if (file.loading && (handler.only_when_changed ||
                         platform::find_profile_value(*file.loading, handler.section, handler.key))) {
        return;
    }
    // A failed save stays queued in file.unsaved for the next write_value, and its path and reason
    // show in the status line.
    if (platform::Outcome error =
            write_value(file, handler.section, handler.key, saved_value(handler, controls))) {
        controls.set_status(settings_not_saved_text(*error));
    }
}

}  // namespace marvanel
