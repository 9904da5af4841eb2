// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "registry/register.h"

namespace marvanel::registry {

/// The schema version this program writes; older files are brought up to it when opened.
inline constexpr int sqlite_schema_version = 3;

/// Opens (creating when missing) the SQLite register at `database_path`, hashed with the
/// key in `key_path`, made when neither file is there yet. Refuses, having written nothing,
/// a file that is no register, one from a newer version, or a key that is missing or not
/// the register's own. Marks the batches of runs that died as interrupted.
std::unique_ptr<Register> open_sqlite_register(const std::string& database_path,
                                               const std::string& key_path);

}  // namespace marvanel::registry
