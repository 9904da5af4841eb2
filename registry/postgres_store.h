// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "registry/register.h"

namespace marvanel::registry {

/// Opens the register on a PostgreSQL server, given as a postgresql:// URL, and brings its
/// schema up to date. `key_check` is a value made from the register's key: a new register
/// keeps it, and a register that holds another one is refused, so codes hashed under a wrong
/// key never mix with its own. Batches left running by a program that is gone are marked
/// interrupted.
std::unique_ptr<Register> open_postgres_register(const std::string& url,
                                                 std::string_view key_check);

}  // namespace marvanel::registry
