// SPDX-License-Identifier: MIT
#include "core/list_items.h"

namespace marvanel::items {

std::vector<std::string_view> lengths(int zone) {
    static constexpr std::array<std::string_view, 41> numbers{
        "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
        "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27",
        "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "40"};
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Zone 0 leaves out "3", so in its list each index from 3 on stands for a number one
        // higher (index 3 is "4"); in every other zone an index equals its number.
        if (!(zone == 0 && i == 3)) out.push_back(numbers[i]);
    }
    return out;
}

}  // namespace marvanel::items
