// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>

// The window's control names, shared by the window, the settings table and the run.
namespace marvanel::control {

using Name = std::string_view;

inline constexpr Name letter_case_list = "组合框1";
inline constexpr Name quantity = "生成数量";
inline constexpr Name connector_text = "编辑框3";
inline constexpr Name connector_list = "组合框2";
inline constexpr Name connector_on = "youlianjiefu";
inline constexpr Name connector_off = "wulianjiefu";
inline constexpr Name sequence_on = "xulieyes";
inline constexpr Name sequence_off = "xulieno";
inline constexpr Name sequence_prefix = "编辑框1";
inline constexpr Name sequence_start = "编辑框2";
inline constexpr Name status = "zhuangtai";
inline constexpr Name generate_button = "按钮1";
inline constexpr Name browse_button = "按钮2";
inline constexpr Name home_link = "超级链接框1";
inline constexpr Name secure_random = "anquansuiji";

/// The controls of one zone.
struct Zone {
    Name group;
    Name title;
    Name select;
    Name length_label;
    Name length;
    Name kind_label;
    Name kind;
    Name prefix_label;
    Name prefix;
    Name with_prefix;
    Name without_prefix;
};

inline constexpr std::array<Zone, 5> zones{{
    {"分组框1", "标签18", "选择框1", "标签17", "yiquchang", "标签16", "yiqulei", "标签1",
     "yiquzhui", "yiquyqz", "yiquwqz"},
    {"分组框2", "标签7", "选择框2", "标签6", "erquchang", "标签5", "erqulei", "标签4", "erquzhui",
     "erquyqz", "erquwqz"},
    {"分组框3", "标签12", "选择框3", "标签11", "sanquchang", "标签10", "sanqulei", "标签9",
     "sanquzhui", "sanquyqz", "sanquwqz"},
    {"分组框4", "标签20", "选择框4", "标签19", "siquchang", "标签15", "siqulei", "标签14",
     "siquzhui", "siquyqz", "siquwqz"},
    {"分组框5", "标签25", "选择框5", "标签24", "wuquchang", "标签23", "wuqulei", "标签22",
     "wuquzhui", "wuquyqz", "wuquwqz"},
}};

/// True for every name above, and the controls of every zone.
inline bool is_known(Name name) {
    constexpr std::array<Name, 15> names{
        letter_case_list, quantity,        connector_text, connector_list,  connector_on,
        connector_off,    sequence_on,     sequence_off,   sequence_prefix, sequence_start,
        status,           generate_button, browse_button,  home_link,       secure_random};
    for (Name known : names) {
        if (known == name) return true;
    }
    for (const Zone& zone : zones) {
        for (Name known :
             {zone.group, zone.title, zone.select, zone.length_label, zone.length, zone.kind_label,
              zone.kind, zone.prefix_label, zone.prefix, zone.with_prefix, zone.without_prefix}) {
            if (known == name) return true;
        }
    }
    return false;
}

}  // namespace marvanel::control
