// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel {

/// A text in the GBK code page; length counts bytes. Absent and empty are the same.
using Text = std::string;

}  // namespace marvanel
