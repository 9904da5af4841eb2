// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "registry/register.h"

namespace marvanel::registry {

/// Opens the register on a PostgreSQL server, given as a postgresql:// URL, hashed with the
/// key in `key_path`. The schema version is read first. A writer makes the register (and
/// its key file, when neither is there yet) or brings an older schema up to date; an
/// existing-only open refuses a database without the register's tables or with an older
/// schema, and changes nothing. Refuses, having written nothing, a register whose key file
/// is missing or holds another key, or one from a newer version.
std::unique_ptr<Register> open_postgres_register(const std::string& url,
                                                 const std::string& key_path, OpenMode mode);

}  // namespace marvanel::registry
