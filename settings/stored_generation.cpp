// SPDX-License-Identifier: MIT
#include "settings/stored_generation.h"

#include <algorithm>
#include <span>

#include "core/control_names.h"
#include "core/list_items.h"
#include "core/number_conversion.h"
#include "core/read_generation_settings.h"
#include "platform/profile_text.h"
#include "settings/settings_table.h"

namespace marvanel {
namespace {

// These must match the words settings_sync writes and reads.
constexpr std::string_view yes = "yes";
constexpr std::string_view no = "no";

// The stored options of one file, looked up by the control each one is loaded into, so the
// section, key and default stay in the settings table alone.
class StoredOptions {
  public:
    // Keeps only a view: the text passed in must outlive the object.
    explicit StoredOptions(std::string_view content) : content_(content) {}

    Text text(control::Name name) const { return value(row_of(name)); }

    // What loading leaves checked: a radio pair checks one of its two buttons.
    bool checked(control::Name name) const {
        // For a RadioPair, a stored "yes" checks control and anything else checks second. For
        // example, Connect=no asked for connector_on gives (false)==(true), unchecked; asked for
        // connector_off it gives (false)==(false), checked.
        const SettingRow& row = row_of(name);
        const Text stored = value(row);
        switch (row.kind) {
            case ValueKind::CheckedUnlessNo: return stored != no;
            case ValueKind::RadioPair: return (stored == yes) == (name == row.control);
            default: return stored == yes;
        }
    }

    // The selected item's text, the selection clamped as a list clamps it: above the last
    // item the last, below -1 none.
    Text selected_item(control::Name name, std::span<const std::string_view> items) const {
        // With three items, last is 2: a stored "7" selects item 2, while "-5" becomes -1 and
        // gives empty text. An empty list makes last -1, so every value clamps to -1.
        const int last = static_cast<int>(items.size()) - 1;
        const int index = std::clamp(truncate_to_int32(text_to_number(text(name))), -1, last);
        return index < 0 ? Text() : Text(items[static_cast<std::size_t>(index)]);
    }

    LetterCaseMode selected_index(control::Name name, std::size_t items) const {
        const int last = static_cast<int>(items) - 1;
        return std::clamp(truncate_to_int32(text_to_number(text(name))), -1, last);
    }

  private:
    // Returns the first row whose control or second button is name. The result is dereferenced, so
    // only names present in the table may be passed.
    static const SettingRow& row_of(control::Name name) {
        const auto& rows = setting_rows();
        return *std::find_if(rows.begin(), rows.end(), [name](const SettingRow& row) {
            return row.control == name || row.second == name;
        });
    }

    Text value(const SettingRow& row) const {
        return platform::find_profile_value(content_, row.section, row.key)
            .value_or(Text(row.fallback));
    }

    std::string_view content_;
};

std::int32_t to_int32(std::string_view text) {
    return truncate_to_int32(text_to_number(text));
}

}  // namespace

// Reads each field as loading would leave its control, then as the window would read it back. The
// connector text is read only when the connector is on, so an off connector keeps the default
// field.
GenerationSettings stored_generation_settings(std::string_view content) {
    const StoredOptions stored(content);
    GenerationSettings settings;
    settings.sequence_enabled = stored.checked(control::sequence_on);
    settings.sequence_prefix = line_text(stored.text(control::sequence_prefix));
    settings.sequence_start = to_int32(stored.text(control::sequence_start));
    settings.connector_enabled = stored.checked(control::connector_on);
    if (settings.connector_enabled) {
        settings.connector = line_text(stored.text(control::connector_text));
    }
    settings.letter_case_mode =
        stored.selected_index(control::letter_case_list, items::letter_cases.size());
    settings.quantity_text = stored.text(control::quantity);
    settings.quantity = to_int32(settings.quantity_text);
    for (int n = 0; n < zone_count; ++n) {
        const control::Zone& names = control::zones[n];
        ZoneSettings& zone = settings.zones[n];
        zone.selected = stored.checked(names.select);
        zone.without_prefix = stored.checked(names.without_prefix);
        zone.prefix = line_text(stored.text(names.prefix));
        // long holds a list index, not a length: the number used is the selected entry of this
        // zone's own length list.
        const std::vector<std::string_view> lengths = items::lengths(n);
        zone.length = to_int32(stored.selected_item(names.length, lengths));
        // The kind is chosen by the text of its list item, not by the stored index itself.
        zone.kind = zone_kind_from_text(stored.selected_item(names.kind, items::kinds));
    }
    // The mode is Secure unless SecureRandom says exactly "no", the same way CheckedUnlessNo loads
    // it.
    settings.random_mode =
        stored.checked(control::secure_random) ? RandomMode::Secure : RandomMode::Exact;
    settings.check_character = stored.checked(control::check_character);
    settings.continue_sequence = stored.checked(control::continue_sequence);
    return settings;
}

// Uses the same lookup as loading a Word row: a word not in the list gives position 0.
int stored_file_format(std::string_view content) {
    const auto& words = items::file_format_words;
    const Text stored = StoredOptions(content).text(control::file_format);
    const auto found = std::find(words.begin(), words.end(), stored);
    return found == words.end() ? 0 : static_cast<int>(found - words.begin());
}

bool stored_register_codes(std::string_view content) {
    return StoredOptions(content).checked(control::register_codes);
}

}  // namespace marvanel
