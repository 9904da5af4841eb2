// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "registry/register.h"

namespace marvanel::registry {

/// The register's file name in the folder that holds data/.
inline constexpr std::string_view register_file_name = "codes.db";

/// data_parent + "/codes.db".
std::string default_register_path(const std::string& data_parent);

/// Opens the register `location` names: a codes.db path, its key in register.key beside it
/// unless `key_path` is given; or a postgresql:// URL, whose key file `key_path` must name. Throws RegisterError, having written nothing, when it cannot
/// be used.
std::unique_ptr<Register> open_register(const std::string& location,
                                        const std::string& key_path = {});

}  // namespace marvanel::registry
