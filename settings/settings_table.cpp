// SPDX-License-Identifier: MIT
#include "settings/settings_table.h"

#include <array>

#include "core/list_items.h"

namespace marvanel {
namespace {

// The sections of the five zones, in the same order as control::zones: zone_sections[n] belongs to
// control::zones[n].
constexpr std::array<std::string_view, 5> zone_sections{"part1", "part2", "part3", "part4",
                                                        "part5"};

// Builds the table once. Its order is the order load_settings_text fills controls in, and each
// row's fallback is what a missing key loads as.
std::vector<SettingRow> build_rows() {
    std::vector<SettingRow> rows{
        {"Thelettertype", "type", ValueKind::Index, "2", control::letter_case_list},
        {"GenerationNumber", "Number", ValueKind::EditText, "1000", control::quantity},
        {"Connector", "Content", ValueKind::EditText, "-", control::connector_text},
        {"Connector", "Connect", ValueKind::RadioPair, "yes", control::connector_on,
         control::connector_off},
        {"Sequence", "Seq", ValueKind::RadioPair, "yes", control::sequence_on,
         control::sequence_off},
        {"Sequence", "PrefixContent", ValueKind::EditText, "ok", control::sequence_prefix},
        {"Sequence", "start", ValueKind::EditText, "999", control::sequence_start},
    };
    // Adds five rows per zone, twenty-five in all. long and type store list indexes, and the
    // Prefix default "no" leaves without_prefix checked.
    for (std::size_t n = 0; n < zone_sections.size(); ++n) {
        const std::string_view section = zone_sections[n];
        const control::Zone& zone = control::zones[n];
        rows.push_back({section, "select", ValueKind::CheckBox, "yes", zone.select});
        rows.push_back({section, "long", ValueKind::Index, "4", zone.length});
        rows.push_back({section, "type", ValueKind::Index, "0", zone.kind});
        rows.push_back({section, "PrefixContent", ValueKind::EditText, "Prefix", zone.prefix});
        rows.push_back(
            {section, "Prefix", ValueKind::RadioPair, "no", zone.with_prefix, zone.without_prefix});
    }
    // Options beyond the window's first layout; written only once the user changes them.
    // Codes are unguessable unless the user asks for the predictable exact mode.
    rows.push_back(
        {"Options", "SecureRandom", ValueKind::CheckedUnlessNo, "yes", control::secure_random});
    rows.push_back(
        {"Options", "CheckCharacter", ValueKind::CheckBox, "no", control::check_character});
    // Stored by word, not by index: the stored word picks the item at the same position in
    // items::file_format_words.
    rows.push_back({"Options", "FileFormat", ValueKind::Word, "txt", control::file_format, {},
                    items::file_format_words});
    rows.push_back({"Options", "Register", ValueKind::CheckBox, "yes", control::register_codes});
    rows.push_back(
        {"Sequence", "Continue", ValueKind::CheckBox, "no", control::continue_sequence});
    // With an empty fallback and the ChangedText kind, loading never writes this key, so it
    // appears in the file only once the user edits the address.
    rows.push_back({"Register", "CheckUrl", ValueKind::ChangedText, "", control::check_url});
    return rows;
}

// Derives the handlers from the rows: one per row, except a RadioPair, which gets two, one per
// button, writing a fixed yes and no. ChangedText rows get only_when_changed set. Word rows carry
// their word list so saving can turn the selected index back into a word.
std::vector<SaveHandler> build_handlers() {
    std::vector<SaveHandler> handlers;
    for (const SettingRow& row : setting_rows()) {
        switch (row.kind) {
            case ValueKind::Index:
                handlers.push_back({row.control, ControlEvent::ItemSelected, row.section, row.key,
                                    SavedValue::SelectedIndex});
                break;
            case ValueKind::EditText:
                handlers.push_back({row.control, ControlEvent::TextChanged, row.section, row.key,
                                    SavedValue::EditText});
                break;
            case ValueKind::CheckBox:
            case ValueKind::CheckedUnlessNo:
                handlers.push_back({row.control, ControlEvent::Clicked, row.section, row.key,
                                    SavedValue::CheckedState});
                break;
            case ValueKind::RadioPair:
                handlers.push_back(
                    {row.control, ControlEvent::Clicked, row.section, row.key, SavedValue::Yes});
                handlers.push_back(
                    {row.second, ControlEvent::Clicked, row.section, row.key, SavedValue::No});
                break;
            case ValueKind::ChangedText:
                handlers.push_back({row.control, ControlEvent::TextChanged, row.section, row.key,
                                    SavedValue::EditText, {}, true});
                break;
            case ValueKind::Word:
                handlers.push_back({row.control, ControlEvent::ItemSelected, row.section, row.key,
                                    SavedValue::Word, row.words});
                break;
        }
    }
    return handlers;
}

}  // namespace

// Built on first call. A function-local static is initialised once even when several threads call,
// and the reference stays valid until the program ends.
const std::vector<SettingRow>& setting_rows() {
    static const std::vector<SettingRow> rows = build_rows();
    return rows;
}

// build_handlers reads setting_rows, so the first call here builds the rows too; the handlers
// follow the rows' order.
const std::vector<SaveHandler>& save_handlers() {
    static const std::vector<SaveHandler> handlers = build_handlers();
    return handlers;
}

}  // namespace marvanel
