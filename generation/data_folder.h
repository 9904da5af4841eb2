// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/os_error.h"

namespace marvanel {

/// data_parent + "/data/", with its trailing separator.
std::string data_folder_path(const std::string& data_parent);

/// Creates the data folder when it is not a directory; the failure, if any.
platform::Outcome ensure_data_folder(const std::string& data_parent);

}  // namespace marvanel
