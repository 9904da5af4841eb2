// SPDX-License-Identifier: MIT
#include "core/plain_controls.h"

#include "core/control_names.h"
#include "core/list_items.h"

namespace marvanel {
namespace {

// The maps use std::less<>, so a string_view key is looked up without building a std::string.
template <typename Map, typename Value>
Value find(const Map& map, std::string_view key, Value fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

template <typename Range>
std::vector<Text> to_texts(const Range& range) {
    return std::vector<Text>(range.begin(), range.end());
}

}  // namespace

// Every zone gets its own length list from items::lengths, so zone 0's list is one item shorter;
// all zones share the one kind list.
PlainControls::PlainControls() {
    for (int n = 0; n < static_cast<int>(control::zones.size()); ++n) {
        items[std::string(control::zones[n].length)] = to_texts(items::lengths(n));
        items[std::string(control::zones[n].kind)] = to_texts(items::kinds);
    }
    items[std::string(control::letter_case_list)] = to_texts(items::letter_cases);
    items[std::string(control::connector_list)] = to_texts(items::connectors);
    items[std::string(control::file_format)] = to_texts(items::file_formats);
}

// An unknown or never-set control reads as empty text.
Text PlainControls::text(std::string_view control) const {
    return find(texts, control, Text());
}

// The text is stored before the handler runs, so a handler reading the control sees the new text.
void PlainControls::set_text(std::string_view control, const Text& text) {
    texts[std::string(control)] = text;
    if (on_text_changed) on_text_changed(control);
}

int PlainControls::selected_index(std::string_view control) const {
    // Nothing is selected (-1) until an index is set.
    return find(indexes, control, -1);
}

void PlainControls::set_selected_index(std::string_view control, int index) {
    // Clamped into -1 to the last item: with 41 items, 50 is stored as 40 and -5 as -1; a control
    // without a list stores -1 for any index.
    const int last = static_cast<int>(find(items, control, std::vector<Text>()).size()) - 1;
    indexes[std::string(control)] = index > last ? last : (index < -1 ? -1 : index);
}

Text PlainControls::item_text(std::string_view control, int index) const {
    const auto it = items.find(control);
    // An unknown list or an index out of range, including the -1 of no selection, gives empty
    // text.
    if (it == items.end() || index < 0 || index >= static_cast<int>(it->second.size())) return {};
    return it->second[static_cast<std::size_t>(index)];
}

bool PlainControls::checked(std::string_view control) const {
    // An unset box reads as unchecked.
    return find(checks, control, false);
}

void PlainControls::set_checked(std::string_view control, bool on) {
    checks[std::string(control)] = on;
}

void PlainControls::set_status(const Text& text) {
    status = text;
}

}  // namespace marvanel
