// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/text.h"

namespace marvanel {

/// The window's controls, addressed by control name. Texts are GBK.
class Controls {
  public:
    virtual ~Controls() = default;

    /// Text of an edit box.
    virtual Text text(std::string_view control) const = 0;
    /// Sets an edit box's text and raises its text-changed action at once, even when unchanged.
    virtual void set_text(std::string_view control, const Text& text) = 0;

    /// Selected index of a list, -1 when none.
    virtual int selected_index(std::string_view control) const = 0;
    /// Selects an index: above the last item selects the last, below -1 selects none. Raises
    /// nothing.
    virtual void set_selected_index(std::string_view control, int index) = 0;
    /// Text of a list item; empty when the position is out of range.
    virtual Text item_text(std::string_view control, int index) const = 0;

    /// Checked state of a check box or radio button.
    virtual bool checked(std::string_view control) const = 0;
    /// Sets only this button's checked state. Raises nothing.
    virtual void set_checked(std::string_view control, bool checked) = 0;

    /// Replaces the status line's text.
    virtual void set_status(const Text& text) = 0;
};

}  // namespace marvanel
