// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::platform {

/// The folder of the running executable, without a trailing separator; "." when unknown.
std::string program_folder();

}  // namespace marvanel::platform
