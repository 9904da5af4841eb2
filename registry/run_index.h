// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "registry/hash_sort.h"
#include "registry/sqlite_db.h"

namespace marvanel::registry {

/// The sorted runs of a register file as one connection sees them, with each run's block
/// fences (first hash and block id) kept in memory: a probe is a binary search in memory,
/// one block read by id and a binary search in the block. Use it inside a transaction.
class RunIndex {
  public:
    explicit RunIndex(Database& db);

    /// Reads which runs there are now; a run's fences are read again only when it changed.
    void refresh();

    /// For ascending `codes`, sets found[k] for each code some run holds. Each run is
    /// merge-joined with the codes block by block, reading only the blocks some code falls
    /// in: a small claim seeks its few blocks, a large one walks the run.
    void probe(std::span<const SortedCode> codes, std::vector<char>& found);

    /// Where the code was issued (batch << 32 | line), looking in the largest run first.
    /// Reads only the words of a block its search needs; call end_find() before the
    /// transaction ends, as the open blob handles hold its snapshot.
    std::optional<std::uint64_t> find(std::uint64_t hash);

    /// Closes the blob handles find() left open.
    void end_find();

    RunIndex(const RunIndex&) = delete;
    RunIndex& operator=(const RunIndex&) = delete;
    ~RunIndex();

  private:
    struct Run {
        std::int64_t id = 0;
        std::int64_t entries = 0;
        std::vector<std::uint64_t> firsts;  // each block's first hash, ascending
        std::vector<std::int64_t> blocks;   // their ids
    };

    Run load_run(std::int64_t id, std::int64_t entries);
    void load_hashes(std::int64_t block);
    void mark_found(std::size_t from, std::size_t to, std::vector<char>& found) const;
    bool point_at(sqlite3_blob*& blob, const char* column, std::int64_t block);
    std::optional<std::size_t> search_block(std::int64_t block, std::uint64_t hash);
    std::uint64_t read_word(sqlite3_blob* blob, std::size_t index);

    Database& db_;
    sqlite3_blob* hashes_blob_ = nullptr;
    sqlite3_blob* places_blob_ = nullptr;

    Statement runs_;
    Statement fences_;
    Statement hashes_;
    std::vector<Run> runs_by_size_;  // largest first
    std::vector<std::uint64_t> block_;
    std::vector<std::uint64_t> keys_;  // the hashes of the codes being probed
    std::vector<std::uint64_t> window_;
};

}  // namespace marvanel::registry
