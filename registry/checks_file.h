// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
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

/// The checks file's version this program writes.
inline constexpr int checks_file_version = 2;

/// Opens the checks file; `Make` makes it with its first tables when it is missing or empty
/// (under the folder's lock, so two programs never both make it), `Existing` refuses that.
/// Refuses, having written nothing, one that belongs to another key or comes from a newer
/// version; `Existing` also refuses an older one. A made or older file is brought up to
/// date by migrate_checks_file.
std::unique_ptr<Database> open_checks_file(const std::string& path, const CodeKey& key,
                                           ChecksFile mode);

/// Where a registered code was issued: its batch, 0 when no batch holds it.
using BatchOf = std::function<std::int64_t(std::uint64_t hash)>;

/// Brings the checks file up to checks_file_version in one transaction; nothing when
/// another program did it meanwhile. The log's stored client addresses become their
/// networks (see network_of) and its registered checks get their batch from `batch_of`.
void migrate_checks_file(Database& checks, const BatchOf& batch_of);

/// The same steps inside the caller's transaction.
void upgrade_checks_tables(Database& checks, const BatchOf& batch_of);

}  // namespace marvanel::registry
