// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "registry/register.h"

namespace marvanel::registry {

/// Opens the register on a PostgreSQL server, given as a postgresql:// URL, hashed with the
/// key in `key_path` (made when neither the key file nor the register is there yet), and
/// brings its schema up to date. Refuses, having written nothing, a register whose key file
/// is missing or holds another key, or one from a newer version. Batches left running by a
/// program that is gone are marked interrupted; their files, perhaps on another machine,
/// are left as they are.
std::unique_ptr<Register> open_postgres_register(const std::string& url,
                                                 const std::string& key_path);

}  // namespace marvanel::registry
