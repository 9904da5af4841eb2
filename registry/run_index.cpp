// SPDX-License-Identifier: MIT
#include "registry/run_index.h"

#include <algorithm>

#include "registry/run_blocks.h"

namespace marvanel::registry {
namespace {

// The position of `hash` in a block's blob of hashes, searched in place: a look-up copies
// nothing out of the block.
std::optional<std::size_t> position_in(std::span<const unsigned char> blob, std::uint64_t hash) {
    std::size_t low = 0;
    std::size_t high = blob.size() / 8;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (word_at(blob, middle) < hash) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < blob.size() / 8 && word_at(blob, low) == hash) return low;
    return std::nullopt;
}

}  // namespace

RunIndex::RunIndex(Database& db)
    : runs_(db, "SELECT id, entries FROM code_runs ORDER BY entries DESC, id"),
      fences_(db, "SELECT id, first FROM code_blocks WHERE run = ?1 ORDER BY first"),
      hashes_(db, "SELECT hashes FROM code_blocks WHERE id = ?1"),
      places_(db, "SELECT places FROM code_blocks WHERE id = ?1") {}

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
        hashes_.bind(1, block);
        const std::optional<std::size_t> at =
            hashes_.step() ? position_in(hashes_.column_blob(0), hash) : std::nullopt;
        hashes_.reset();
        if (!at) continue;
        places_.bind(1, block);
        std::optional<std::uint64_t> place;
        if (places_.step()) place = word_at(places_.column_blob(0), *at);
        places_.reset();
        return place;
    }
    return std::nullopt;
}

}  // namespace marvanel::registry
