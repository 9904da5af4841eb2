// SPDX-License-Identifier: MIT
#include "ui/window_layout.h"

#include <array>

#include "core/control_names.h"
#include "core/list_items.h"

namespace marvanel::ui {
namespace {

using K = ControlKind;
namespace c = control;

// Copies a range of string-like items into the views a ControlSpec holds; the views refer to the
// range's storage, so that storage must outlive the specs.
template <typename Range>
std::vector<std::string_view> list_of(const Range& range) {
    return std::vector<std::string_view>(range.begin(), range.end());
}

// The frame of each zone: its group box and the labels beside its controls.
struct ZoneFrame {
    std::string_view group, title, length_label, kind_label, prefix_label;
};
// Row n names the frame of zone n, in the same order as control::zones and zone_titles, so
// add_zone pairs them by index.
constexpr std::array<ZoneFrame, 5> zone_frames{{
    {"分组框1", "标签18", "标签17", "标签16", "标签1"},
    {"分组框2", "标签7", "标签6", "标签5", "标签4"},
    {"分组框3", "标签12", "标签11", "标签10", "标签9"},
    {"分组框4", "标签20", "标签19", "标签15", "标签14"},
    {"分组框5", "标签25", "标签24", "标签23", "标签22"},
}};

constexpr std::array<std::string_view, 5> zone_titles{"一区:", "二区:", "三区:", "四区:", "五区:"};

// Appends the eleven controls of zone n (0 to 4), its group box first, since
// MainWindow::build_controls looks each parent up by name before creating a child. Positions
// inside are relative to the group box; the boxes stand 144 pixels apart, so zone 2 starts at x
// 288.
void add_zone(std::vector<ControlSpec>& out, int n) {
    const c::Zone& z = c::zones[n];
    const ZoneFrame& f = zone_frames[n];
    const int x = 144 * n;
    out.push_back({f.group, K::GroupBox, {}, x, 8, 144, 200});
    out.push_back({f.title, K::Label, f.group, 8, 16, 32, 24, zone_titles[n]});
    out.push_back({z.select, K::CheckBox, f.group, 48, 16, n == 2 ? 72 : 64, 24, "选择"});
    out.push_back({f.length_label, K::Label, f.group, 8, 48, 32, 24, "长度："});
    // Each zone takes its own list of lengths by its index, while all five share the same list of
    // kinds.
    out.push_back({z.length, K::List, f.group, 48, 48, 88, 24, {}, items::lengths(n)});
    out.push_back({f.kind_label, K::Label, f.group, 8, 80, 32, 24, "类型："});
    out.push_back({z.kind, K::List, f.group, 48, 80, 88, 24, {}, list_of(items::kinds)});
    out.push_back({f.prefix_label, K::Label, f.group, 8, 112, n == 0 ? 40 : 32, 24, "前缀："});
    out.push_back({z.prefix, K::EditBox, f.group, 48, 112, 88, 24});
    out.push_back({z.with_prefix, K::RadioButton, f.group, 8, 152, 56, 24, "有前缀"});
    out.push_back({z.without_prefix, K::RadioButton, f.group, n == 1 || n == 3 ? 72 : 80, 152, 56,
                   24, "无前缀"});
}

// The five zones come first, then the rest of the window, each group box ahead of the controls
// that name it as parent.
std::vector<ControlSpec> build_controls() {
    std::vector<ControlSpec> out;
    for (int n = 0; n < 5; ++n) add_zone(out, n);
    // The sample and the progress bar share one rectangle at y 336, and show_running shows one or
    // the other; the status label's 528-pixel width is what set_status elides long texts to.
    const std::vector<ControlSpec> rest{
        {"分组框7", K::GroupBox, {}, 8, 208, 248, 64},
        {c::sequence_on, K::RadioButton, "分组框7", 16, 16, 80, 16, "有序列"},
        {c::sequence_off, K::RadioButton, "分组框7", 16, 40, 80, 16, "无序列"},
        {"标签2", K::Label, "分组框7", 88, 16, 64, 16, "序列前缀："},
        {c::sequence_prefix, K::EditBox, "分组框7", 152, 8, 80, 24},
        {"标签3", K::Label, "分组框7", 88, 40, 56, 16, "序列起始："},
        {c::sequence_start, K::IntegerEntry, "分组框7", 152, 32, 80, 24},

        {"分组框6", K::GroupBox, {}, 256, 208, 168, 64},
        {c::connector_on, K::RadioButton, "分组框6", 8, 16, 72, 16, "有连接符"},
        {c::connector_off, K::RadioButton, "分组框6", 8, 40, 70, 16, "无连接符"},
        {"标签8", K::Label, "分组框6", 80, 16, 72, 16, "设置连接符"},
        {c::connector_text, K::EditBox, "分组框6", 80, 32, 40, 20, "-"},
        {c::connector_list, K::List, "分组框6", 120, 32, 40, 20, {}, list_of(items::connectors)},

        {"分组框8", K::GroupBox, {}, 424, 208, 152, 64},
        {"zimuleixing", K::Label, "分组框8", 8, 16, 56, 16, "字母类型："},
        {c::letter_case_list,
         K::EditableList,
         "分组框8",
         64,
         8,
         80,
         20,
         {},
         list_of(items::letter_cases)},
        {"标签27", K::Label, "分组框8", 8, 40, 56, 16, "生成数量："},
        {c::quantity, K::IntegerEntry, "分组框8", 64, 32, 80, 20, "1000"},

        {names::generate_button, K::PushButton, {}, 576, 208, 144, 32, "生成防伪码"},
        {names::browse_button, K::PushButton, {}, 576, 240, 144, 32, "浏览防伪码"},
        {c::status, K::Label, {}, 8, 280, 528, 24},
        {names::home_link, K::Link, {}, 592, 280, 112, 16, "主页"},

        // The strip below the first layout: options, then the sample of the layout or, during
        // a run, its progress.
        {c::secure_random, K::OptionBox, {}, 8, 308, 96, 24, "安全随机"},
        {c::check_character, K::OptionBox, {}, 112, 308, 72, 24, "校验位"},
        {names::format_label, K::Label, {}, 192, 312, 64, 16, "文件格式："},
        {c::file_format, K::List, {}, 256, 308, 96, 24, {}, list_of(items::file_formats)},
        {c::register_codes, K::OptionBox, {}, 360, 308, 96, 24, "登记防伪码"},
        {c::continue_sequence, K::OptionBox, {}, 464, 308, 104, 24, "接续序号"},
        {names::open_folder_button, K::PushButton, {}, 576, 308, 144, 24, "打开文件夹"},
        {names::sample, K::Label, {}, 8, 336, 704, 24},
        {names::strength, K::Label, {}, 8, 360, 296, 24},
        {names::predictability, K::Label, {}, 312, 360, 400, 24},
        {names::progress, K::ProgressBar, {}, 8, 336, 704, 24},
        {names::check_url_label, K::Label, {}, 8, 392, 64, 16, "查询网址："},
        {c::check_url, K::EditBox, {}, 72, 388, 496, 24},
        {names::batch_button, K::PushButton, {}, 576, 388, 144, 24, "批次信息"},
    };
    // The rest goes after the zones, so the order of parents before children still holds.
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

const std::vector<ControlSpec>& window_controls() {
    // Built on the first call and kept for the program's life, so the specs and the string views
    // they hold stay valid; C++ runs a static local's initialisation only once, even with
    // concurrent callers.
    static const std::vector<ControlSpec> controls = build_controls();
    return controls;
}

}  // namespace marvanel::ui
