// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "registry/code_key.h"
#include "registry/sqlite_db.h"

namespace marvanel::registry {

/// The checks file that goes with the register file at `codes_path`: checks.db beside
/// codes.db, <name>-checks.db beside <name>.db or any other name.
std::string checks_file_path(const std::string& codes_path);

/// Whether opening a checks file may make it.
enum class ChecksFile { Existing, Make };

/// Opens the checks file; `Make` makes it with its tables when it is missing or empty (under
/// the folder's lock, so two programs never both make it), `Existing` refuses that. Refuses,
/// having written nothing, one that belongs to another key or comes from a newer version.
std::unique_ptr<Database> open_checks_file(const std::string& path, const CodeKey& key,
                                           ChecksFile mode);

}  // namespace marvanel::registry
