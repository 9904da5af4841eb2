// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/controls.h"

namespace marvanel {

/// Controls without a window, over plain maps: the lists hold the window's items, nothing is
/// selected, checked or typed yet. Setting a text raises `on_text_changed` at once, also for
/// an unchanged text, as the window does.
class PlainControls : public Controls {
  public:
    PlainControls();

    std::map<std::string, Text, std::less<>> texts;
    std::map<std::string, int, std::less<>> indexes;
    std::map<std::string, std::vector<Text>, std::less<>> items;
    std::map<std::string, bool, std::less<>> checks;
    Text status;
    std::function<void(std::string_view)> on_text_changed;

    Text text(std::string_view control) const override;
    void set_text(std::string_view control, const Text& text) override;
    int selected_index(std::string_view control) const override;
    void set_selected_index(std::string_view control, int index) override;
    Text item_text(std::string_view control, int index) const override;
    bool checked(std::string_view control) const override;
    void set_checked(std::string_view control, bool on) override;
    void set_status(const Text& text) override;
};

}  // namespace marvanel
