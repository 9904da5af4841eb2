// SPDX-License-Identifier: MIT
#include "registry/run_index.h"

#include <algorithm>

#include "registry/run_blocks.h"

namespace marvanel::registry {
namespace {

// A search narrows a block word by word down to this many, then reads them at once.
constexpr std::size_t window_words = 64;

}  // namespace

RunIndex::RunIndex(Database& db)
    : db_(db),
      runs_(db, "SELECT id, entries FROM code_runs ORDER BY entries DESC, id"),
      fences_(db, "SELECT id, first FROM code_blocks WHERE run = ?1 ORDER BY first"),
      hashes_(db, "SELECT hashes FROM code_blocks WHERE id = ?1") {}

RunIndex::~RunIndex() {
    end_find();
}

void RunIndex::refresh() {
    std::vector<Run> now;
    while (runs_.step()) {
        const std::int64_t id = runs_.column_int(0);
        const std::int64_t entries = runs_.column_int(1);
        // A run's blocks change only with its count: merges move codes, claims add runs.
        const auto known = std::find_if(runs_by_size_.begin(), runs_by_size_.end(),
                                        [&](const Run& run) { return run.id == id; });
        if (known != runs_by_size_.end() && known->entries == entries) {
            now.push_back(std::move(*known));
        } else {
            now.push_back({id, entries, {}, {}});
        }
    }
    runs_.reset();
    for (Run& run : now) {
        if (run.blocks.empty() && run.entries > 0) run = load_run(run.id, run.entries);
    }
    runs_by_size_ = std::move(now);
}

RunIndex::Run RunIndex::load_run(std::int64_t id, std::int64_t entries) {
    Run run{id, entries, {}, {}};
    fences_.bind(1, id);
    while (fences_.step()) {
        run.blocks.push_back(fences_.column_int(0));
        run.firsts.push_back(hash_of_first(fences_.column_int(1)));
    }
    fences_.reset();
    return run;
}

void RunIndex::load_hashes(std::int64_t block) {
    hashes_.bind(1, block);
    if (hashes_.step()) {
        read_words(hashes_.column_blob(0), block_);
    } else {
        block_.clear();
    }
    hashes_.reset();
}

void RunIndex::probe(std::span<const SortedCode> codes, std::vector<char>& found) {
    keys_.resize(codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) keys_[k] = codes[k].hash;
    for (const Run& run : runs_by_size_) {
        if (run.firsts.empty()) continue;
        std::size_t block = 0;
        for (std::size_t from = 0; from < keys_.size();) {
            // The block that may hold the next code, and the codes that fall in it.
            const std::size_t above = gallop(run.firsts, block, keys_[from], true);
            if (above == 0) {
                from = gallop(keys_, from, run.firsts.front(), false);
                continue;
            }
            block = above - 1;
            const std::size_t to = above < run.firsts.size()
                                       ? gallop(keys_, from, run.firsts[above], false)
                                       : keys_.size();
            load_hashes(run.blocks[block]);
            mark_found(from, to, found);
            from = to;
        }
    }
}

void RunIndex::mark_found(std::size_t from, std::size_t to, std::vector<char>& found) const {
    // Few codes against a block: a binary search each; many: one merge through the block.
    if ((to - from) * 16 < block_.size()) {
        for (std::size_t k = from; k < to; ++k) {
            found[k] |=
                static_cast<char>(std::binary_search(block_.begin(), block_.end(), keys_[k]));
        }
        return;
    }
    std::size_t at = 0;
    for (std::size_t k = from; k < to; ++k) {
        while (at < block_.size() && block_[at] < keys_[k]) ++at;
        if (at == block_.size()) return;
        if (block_[at] == keys_[k]) found[k] = 1;
    }
}

std::optional<std::uint64_t> RunIndex::find(std::uint64_t hash) {
    for (const Run& run : runs_by_size_) {
        const auto above = std::upper_bound(run.firsts.begin(), run.firsts.end(), hash);
        if (above == run.firsts.begin()) continue;
        const std::int64_t block =
            run.blocks[static_cast<std::size_t>(above - run.firsts.begin()) - 1];
        const std::optional<std::size_t> at = search_block(block, hash);
        if (!at) continue;
        if (!point_at(places_blob_, "places", block)) return std::nullopt;
        return read_word(places_blob_, *at);
    }
    return std::nullopt;
}

void RunIndex::end_find() {
    sqlite3_blob_close(hashes_blob_);
    sqlite3_blob_close(places_blob_);
    hashes_blob_ = nullptr;
    places_blob_ = nullptr;
}

// Points the handle at the block's column, opening it on first use; false when the block is
// not there. A blob is read in place: a look-up copies a few words, not the block.
bool RunIndex::point_at(sqlite3_blob*& blob, const char* column, std::int64_t block) {
    const int rc = blob ? sqlite3_blob_reopen(blob, block)
                        : sqlite3_blob_open(db_.get(), "main", "code_blocks", column, block, 0,
                                            &blob);
    if (rc == SQLITE_OK) return true;
    // A missing row leaves the handle unusable: it is opened afresh next time.
    sqlite3_blob_close(blob);
    blob = nullptr;
    if (rc == SQLITE_ERROR) return false;
    db_.fail("reading a block of codes", rc);
}

std::uint64_t RunIndex::read_word(sqlite3_blob* blob, std::size_t index) {
    std::uint64_t word = 0;
    const int rc = sqlite3_blob_read(blob, &word, 8, static_cast<int>(index * 8));
    if (rc != SQLITE_OK) db_.fail("reading a block of codes", rc);
    return word;
}

// The position of `hash` in the block's hashes: a binary search reading one word a step
// (words below `low` are smaller than the hash, those from `high` on are not), then the
// last few words in one read.
std::optional<std::size_t> RunIndex::search_block(std::int64_t block, std::uint64_t hash) {
    if (!point_at(hashes_blob_, "hashes", block)) return std::nullopt;
    std::size_t low = 0;
    const std::size_t words = static_cast<std::size_t>(sqlite3_blob_bytes(hashes_blob_)) / 8;
    std::size_t high = words;
    while (high - low > window_words) {
        const std::size_t middle = low + (high - low) / 2;
        if (read_word(hashes_blob_, middle) < hash) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // The code is at `high` when every word below it is smaller.
    window_.resize(std::min(high + 1, words) - low);
    if (window_.empty()) return std::nullopt;
    const int rc = sqlite3_blob_read(hashes_blob_, window_.data(),
                                     static_cast<int>(window_.size() * 8),
                                     static_cast<int>(low * 8));
    if (rc != SQLITE_OK) db_.fail("reading a block of codes", rc);
    const auto found = std::lower_bound(window_.begin(), window_.end(), hash);
    if (found == window_.end() || *found != hash) return std::nullopt;
    return low + static_cast<std::size_t>(found - window_.begin());
}

}  // namespace marvanel::registry
