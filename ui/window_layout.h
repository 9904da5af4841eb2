// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

namespace marvanel::ui {

enum class ControlKind {
    GroupBox,
    Label,
    Link,
    EditBox,
    IntegerEntry,
    List,
    EditableList,
    RadioButton,
    CheckBox,   // starts checked, as every zone does
    OptionBox,  // a check box that starts unchecked
    PushButton,
    ProgressBar
};

/// One control of the main window: where it sits (in its parent's client area) and what
/// it shows. `text` is UTF-8; the list `items` are GBK, from the one table of list items.
struct ControlSpec {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;  // empty: the window itself
    int x, y, width, height;
    std::string_view text = {};
    std::vector<std::string_view> items = {};
};

/// Every control, parents before their children.
const std::vector<ControlSpec>& window_controls();

/// Names of the controls only the window uses.
namespace names {
inline constexpr std::string_view generate_button = "按钮1";
inline constexpr std::string_view browse_button = "按钮2";
inline constexpr std::string_view home_link = "超级链接框1";
/// In the strip below the first layout.
inline constexpr std::string_view progress = "jindutiao";
inline constexpr std::string_view format_label = "标签28";
inline constexpr std::string_view open_folder_button = "dakaiwenjianjia";
/// The layout's sample line, its strength and the note on predictability; shown while no
/// run is on.
inline constexpr std::string_view sample = "yangli";
inline constexpr std::string_view strength = "zuhe";
inline constexpr std::string_view predictability = "yuce";
/// The row below: the check address of CSV files and labels, and the batch's facts.
inline constexpr std::string_view check_url_label = "chaxunwangzhibiaoqian";
inline constexpr std::string_view batch_button = "picixinxi";
}  // namespace names

/// The window caption.
inline constexpr std::string_view window_caption = "Marvanelv1.0";

}  // namespace marvanel::ui
