// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "registry/register.h"
#include "registry/run_merge.h"

namespace marvanel::registry {

/// The schema version this program writes; older files are brought up to it when opened.
inline constexpr int sqlite_schema_version = 5;

/// Limits and hooks of a SQLite register; the defaults are the program's own, tests change
/// them to stop a store at a chosen point.
struct SqliteTuning {
    /// How long a writer waits for another's lock: a claim with its merges in a large
    /// register may hold it for seconds.
    int busy_timeout_ms = 60'000;
    /// Codes a merge moves per transaction at the most.
    std::size_t merge_step_entries = registry::merge_step_entries;
    /// Runs inside each claim's transaction, just before its commit.
    std::function<void()> inside_claim;
    /// Runs after each committed merge step.
    std::function<void()> after_merge_step;
};

/// Opens the SQLite register at `database_path`, hashed with the key in `key_path`, with
/// its checks file beside it (see checks_file_path). A writer makes both (and the key) when
/// missing and brings an older file up to date; an existing-only open refuses all of that
/// and writes nothing. Refuses, having written nothing, a file that is no register, one
/// from a newer version, or a key that is missing or not the register's own.
std::unique_ptr<Register> open_sqlite_register(const std::string& database_path,
                                               const std::string& key_path, OpenMode mode,
                                               const SqliteTuning& tuning = {});

}  // namespace marvanel::registry
