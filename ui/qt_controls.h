// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "core/controls.h"

namespace marvanel::ui {

/// The window's widgets by control name.
using WidgetMap = std::map<std::string, QWidget*, std::less<>>;

/// Controls over the real widgets; GBK outside, Unicode inside.
class QtControls : public Controls {
  public:
    // Keeps a reference to the map rather than a copy, so widgets added to it after construction
    // are found; the map must outlive this object, and in MainWindow widgets_ is declared before
    // controls_ for that reason.
    explicit QtControls(const WidgetMap& widgets) : widgets_(widgets) {}

    Text text(std::string_view control) const override;
    void set_text(std::string_view control, const Text& text) override;
    int selected_index(std::string_view control) const override;
    void set_selected_index(std::string_view control, int index) override;
    Text item_text(std::string_view control, int index) const override;
    bool checked(std::string_view control) const override;
    void set_checked(std::string_view control, bool on) override;
    void set_status(const Text& text) override;

  private:
    // Looks a widget up by name and casts it to Widget; a missing name or a widget of another type
    // asserts in debug builds and yields null otherwise.
    template <typename Widget>
    Widget* find(std::string_view control) const;

    const WidgetMap& widgets_;
};

}  // namespace marvanel::ui
