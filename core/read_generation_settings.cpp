// SPDX-License-Identifier: MIT
#include "core/read_generation_settings.h"

#include "core/control_names.h"
#include "core/gbk_literals.h"
#include "core/number_conversion.h"

namespace marvanel {
namespace {

// With nothing selected this is empty text, which reads as length 0 and kind None.
Text selected_item_text(const Controls& controls, std::string_view list) {
    return controls.item_text(list, controls.selected_index(list));
}

// Reads the leading number, then cuts toward zero: "12.9" gives 12, "abc" gives 0, and full-width
// digits count.
std::int32_t to_int32(std::string_view text) {
    return truncate_to_int32(text_to_number(text));
}

// Reads a box's text and strips it for use inside a line.
Text line_text(const Controls& controls, std::string_view box) {
    return marvanel::line_text(controls.text(box));
}

}  // namespace

Text line_text(Text text) {
    // Removes every CR, LF and NUL anywhere in the text, not only at its ends: "ab\r\ncd" becomes
    // "abcd".
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return text;
}

ZoneKind zone_kind_from_text(std::string_view item_text) {
    if (item_text == gbk::digits) return ZoneKind::Digits;
    if (item_text == gbk::letters) return ZoneKind::Letters;
    if (item_text == gbk::digits_and_letters) return ZoneKind::DigitsAndLetters;
    if (item_text == gbk::readable) return ZoneKind::Readable;
    return ZoneKind::None;
}

GenerationSettings read_generation_settings(const Controls& controls) {
    GenerationSettings settings;
    settings.sequence_enabled = controls.checked(control::sequence_on);
    settings.sequence_prefix = line_text(controls, control::sequence_prefix);
    // Only the number of this text is used, so it is not stripped first.
    settings.sequence_start = to_int32(controls.text(control::sequence_start));
    settings.connector_enabled = controls.checked(control::connector_on);
    // A disabled connector leaves the settings' own connector as it is.
    if (settings.connector_enabled)
        settings.connector = line_text(controls, control::connector_text);
    settings.letter_case_mode = controls.selected_index(control::letter_case_list);
    // The raw text is kept next to its number.
    settings.quantity_text = controls.text(control::quantity);
    settings.quantity = to_int32(settings.quantity_text);
    for (int n = 0; n < zone_count; ++n) {
        const control::Zone& names = control::zones[n];
        ZoneSettings& zone = settings.zones[n];
        zone.selected = controls.checked(names.select);
        zone.without_prefix = controls.checked(names.without_prefix);
        zone.prefix = line_text(controls, names.prefix);
        // The length comes from the selected item's text, not its index, so zone 0's missing "3"
        // shifts nothing here.
        zone.length = to_int32(selected_item_text(controls, names.length));
        // The kind too is taken by text, so an item that matches no known kind gives None.
        zone.kind = zone_kind_from_text(selected_item_text(controls, names.kind));
    }
    // Unchecked means Exact.
    settings.random_mode =
        controls.checked(control::secure_random) ? RandomMode::Secure : RandomMode::Exact;
    settings.check_character = controls.checked(control::check_character);
    settings.continue_sequence = controls.checked(control::continue_sequence);
    return settings;
}

}  // namespace marvanel
