// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "registry/sqlite_db.h"

namespace marvanel::registry {

/// Codes a merge moves per transaction at the most: well under a second's work, so no
/// writer holds the lock for long and the log stays small.
inline constexpr std::size_t merge_step_entries = std::size_t{1} << 19;

/// A new run written block by block, in the caller's transaction: codes come in ascending
/// hash order, with where each was issued.
class RunWriter {
  public:
    RunWriter(Database& db, std::int64_t level);
    void add(std::uint64_t hash, std::uint64_t place);
    /// Writes the last block and the run's count; returns the run's id.
    std::int64_t finish();

  private:
    void flush();

    Database& db_;
    std::int64_t run_;
    std::int64_t entries_ = 0;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint64_t> places_;
};

/// The level a run of this many codes belongs at, as if made by merges.
std::int64_t level_for(std::int64_t entries);

/// Writes the codes (ascending hashes, and where each was issued) as a new run of `level`,
/// in the caller's transaction. Returns the run's id.
std::int64_t write_run(Database& db, int level, std::span<const std::uint64_t> hashes,
                       std::span<const std::uint64_t> places);

/// Merges runs until none is due: the merge left unfinished by this or another program
/// first, then any level holding eight runs, into one run of the next level. Each step
/// moves up to `step_entries` codes in a transaction of its own, and the register is whole
/// after every step; `after_step` runs after each commit.
void settle_runs(Database& db, std::size_t step_entries = merge_step_entries,
                 const std::function<void()>& after_step = {});

/// Merges every level-0 run into one run of level 1, as a batch ends, then settles.
void merge_level_zero(Database& db, std::size_t step_entries = merge_step_entries,
                      const std::function<void()>& after_step = {});

}  // namespace marvanel::registry
