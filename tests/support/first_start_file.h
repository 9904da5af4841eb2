// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::testing {

/// set.ini after a first start: the nine text keys, in the order of their first write.
inline const std::string first_start_file =
    "[GenerationNumber]\r\nNumber=1000\r\n"
    "[Connector]\r\nContent=-\r\n"
    "[Sequence]\r\nPrefixContent=ok\r\nstart=999\r\n"
    "[part1]\r\nPrefixContent=Prefix\r\n"
    "[part2]\r\nPrefixContent=Prefix\r\n"
    "[part3]\r\nPrefixContent=Prefix\r\n"
    "[part4]\r\nPrefixContent=Prefix\r\n"
    "[part5]\r\nPrefixContent=Prefix\r\n";

}  // namespace marvanel::testing
