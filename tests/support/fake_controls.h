// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/control_names.h"
#include "core/plain_controls.h"

namespace marvanel::testing {

/// Plain controls that also keep every status text shown. A name the window does not have
/// throws, which fails the test that used it.
class FakeControls : public PlainControls {
  public:
    // Every text passed to set_status, in call order.
    std::vector<Text> status_history;

    // Each override checks the name through known before passing it on, so a misspelled control
    // name throws instead of quietly reading or writing a new entry.
    Text text(std::string_view control) const override {
        return PlainControls::text(known(control));
    }
    void set_text(std::string_view control, const Text& text) override {
        PlainControls::set_text(known(control), text);
    }
    int selected_index(std::string_view control) const override {
        return PlainControls::selected_index(known(control));
    }
    void set_selected_index(std::string_view control, int index) override {
        PlainControls::set_selected_index(known(control), index);
    }
    Text item_text(std::string_view control, int index) const override {
        return PlainControls::item_text(known(control), index);
    }
    bool checked(std::string_view control) const override {
        return PlainControls::checked(known(control));
    }
    void set_checked(std::string_view control, bool on) override {
        PlainControls::set_checked(known(control), on);
    }
    void set_status(const Text& text) override {
        PlainControls::set_status(text);
        status_history.push_back(text);
    }

  private:
    // Returns the name unchanged, or throws invalid_argument for any name that control::is_known
    // rejects.
    static std::string_view known(std::string_view control) {
        if (!control::is_known(control)) {
            throw std::invalid_argument("no control named " + std::string(control));
        }
        return control;
    }
};

}  // namespace marvanel::testing
