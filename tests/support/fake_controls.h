// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/control_names.h"
#include "core/controls.h"

namespace marvanel::testing {

/// Controls over plain maps. set_text raises `on_text_changed` at once, also for an
/// unchanged text, as the window does. A name the window does not have throws, which fails
/// the test that used it.
class FakeControls : public Controls {
  public:
    std::map<std::string, Text, std::less<>> texts;
    std::map<std::string, int, std::less<>> indexes;
    std::map<std::string, std::vector<Text>, std::less<>> items;
    std::map<std::string, bool, std::less<>> checks;
    Text status;
    std::vector<Text> status_history;
    std::function<void(std::string_view)> on_text_changed;

    Text text(std::string_view control) const override {
        known(control);
        return find(texts, control, Text());
    }
    void set_text(std::string_view control, const Text& text) override {
        known(control);
        texts[std::string(control)] = text;
        if (on_text_changed) on_text_changed(control);
    }
    int selected_index(std::string_view control) const override {
        known(control);
        return find(indexes, control, -1);
    }
    void set_selected_index(std::string_view control, int index) override {
        known(control);
        const int last = static_cast<int>(find(items, control, std::vector<Text>()).size()) - 1;
        indexes[std::string(control)] = index > last ? last : (index < -1 ? -1 : index);
    }
    Text item_text(std::string_view control, int index) const override {
        known(control);
        const auto list = find(items, control, std::vector<Text>());
        if (index < 0 || index >= static_cast<int>(list.size())) return {};
        return list[static_cast<std::size_t>(index)];
    }
    bool checked(std::string_view control) const override {
        known(control);
        return find(checks, control, false);
    }
    void set_checked(std::string_view control, bool on) override {
        known(control);
        checks[std::string(control)] = on;
    }
    void set_status(const Text& text) override {
        status = text;
        status_history.push_back(text);
    }

  private:
    static void known(std::string_view control) {
        if (!control::is_known(control)) {
            throw std::invalid_argument("no control named " + std::string(control));
        }
    }

    template <typename Map, typename Value>
    static Value find(const Map& map, std::string_view key, Value fallback) {
        const auto it = map.find(key);
        return it == map.end() ? fallback : it->second;
    }
};

}  // namespace marvanel::testing
