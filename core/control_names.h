// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>

// The names of the controls that carry options and the status line, shared by the window,
// the settings table, the run and the batch mode.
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
inline constexpr Name secure_random = "anquansuiji";
inline constexpr Name check_character = "jiaoyanwei";
inline constexpr Name file_format = "wenjiangeshi";
inline constexpr Name register_codes = "dengjifangweima";
inline constexpr Name continue_sequence = "jiexuxuhao";
inline constexpr Name check_url = "chaxunwangzhi";

/// The option controls of one zone.
struct Zone {
    Name select;
    Name length;
    Name kind;
    Name prefix;
    Name with_prefix;
    Name without_prefix;
};

inline constexpr std::array<Zone, 5> zones{{
    {"选择框1", "yiquchang", "yiqulei", "yiquzhui", "yiquyqz", "yiquwqz"},
    {"选择框2", "erquchang", "erqulei", "erquzhui", "erquyqz", "erquwqz"},
    {"选择框3", "sanquchang", "sanqulei", "sanquzhui", "sanquyqz", "sanquwqz"},
    {"选择框4", "siquchang", "siqulei", "siquzhui", "siquyqz", "siquwqz"},
    {"选择框5", "wuquchang", "wuqulei", "wuquzhui", "wuquyqz", "wuquwqz"},
}};

/// True for every name above, the controls of every zone included.
inline bool is_known(Name name) {
    constexpr std::array<Name, 17> names{
        letter_case_list,  quantity,      connector_text,  connector_list,  connector_on,
        connector_off,     sequence_on,   sequence_off,    sequence_prefix, sequence_start,
        status,            secure_random, check_character, file_format,     register_codes,
        continue_sequence, check_url};
    for (Name known : names) {
        if (known == name) return true;
    }
    for (const Zone& zone : zones) {
        for (Name known : {zone.select, zone.length, zone.kind, zone.prefix, zone.with_prefix,
                           zone.without_prefix}) {
            if (known == name) return true;
        }
    }
    return false;
}

}  // namespace marvanel::control
