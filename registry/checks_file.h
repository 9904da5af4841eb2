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

/// Opens the checks file, making it with its tables when it is missing or empty (under the
/// folder's lock, so two programs never both make it). Refuses, having written nothing, one
/// that belongs to another key or comes from a newer version.
std::unique_ptr<Database> open_checks_file(const std::string& path, const CodeKey& key);

}  // namespace marvanel::registry
