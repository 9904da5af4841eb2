// SPDX-License-Identifier: MIT
#include "registry/run_merge.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "registry/run_blocks.h"

namespace marvanel::registry {
namespace {

// `hashes` must be non-empty (its front becomes the `first` fence) and ascending, and `places` as
// long as it, each place matching the hash at the same position.
void insert_block(Database& db, std::int64_t run, std::span<const std::uint64_t> hashes,
                  std::span<const std::uint64_t> places) {
    std::vector<unsigned char> hash_bytes;
    std::vector<unsigned char> place_bytes;
    write_words(hashes, hash_bytes);
    write_words(places, place_bytes);
    Statement insert(db,
                     "INSERT INTO code_blocks (run, first, hashes, places) "
                     "VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, run).bind(2, stored_first(hashes.front()));
    insert.bind_blob(3, hash_bytes).bind_blob(4, place_bytes);
    insert.run();
}

void add_entries(Database& db, std::int64_t run, std::int64_t entries) {
    Statement update(db, "UPDATE code_runs SET entries = entries + ?2 WHERE id = ?1");
    update.bind(1, run).bind(2, entries);
    update.run();
}

// The run starts with zero entries; callers add its count only once its blocks are written.
std::int64_t new_run(Database& db, std::int64_t level) {
    Statement insert(db, "INSERT INTO code_runs (level, entries) VALUES (?1, 0)");
    insert.bind(1, level);
    insert.run();
    // The new row's id, which names the run in code_blocks and code_merges.
    return sqlite3_last_insert_rowid(db.get());
}

// One source run of a merge, read one block at a time from its lowest block on. Consumed
// blocks are deleted as the cursor leaves them; no statement stays open across writes.
class Cursor {
  public:
    // Loads the source's lowest block at once, so a run with no blocks is done from the start.
    Cursor(Database& db, std::int64_t run) : db_(db), run_(run) { load(); }

    bool done() const { return done_; }
    std::uint64_t hash() const { return hashes_[at_]; }
    std::uint64_t place() const { return places_[at_]; }
    std::int64_t consumed() const { return consumed_; }
    std::int64_t run() const { return run_; }

    // Counts each code taken; leaving a block deletes it before the next is read, so a step's
    // deletes and inserts commit or roll back together.
    void next() {
        ++consumed_;
        if (++at_ < hashes_.size()) return;
        Statement drop(db_, "DELETE FROM code_blocks WHERE id = ?1");
        drop.bind(1, block_);
        drop.run();
        load();
    }

    // The block under way keeps only what is left of it.
    void keep_rest() {
        // Nothing to rewrite when the cursor is at the start of its block or past its last.
        if (done_ || at_ == 0) return;
        const std::span<const std::uint64_t> hashes(hashes_.begin() + static_cast<long>(at_),
                                                    hashes_.end());
        const std::span<const std::uint64_t> places(places_.begin() + static_cast<long>(at_),
                                                    places_.end());
        std::vector<unsigned char> hash_bytes;
        std::vector<unsigned char> place_bytes;
        write_words(hashes, hash_bytes);
        write_words(places, place_bytes);
        Statement update(db_,
                         "UPDATE code_blocks SET first = ?2, hashes = ?3, places = ?4 "
                         "WHERE id = ?1");
        // The block's fence moves up to its new lowest hash. Example: 2048 codes with 500 taken
        // keeps 1548, first set to the 501st hash.
        update.bind(1, block_).bind(2, stored_first(hashes.front()));
        update.bind_blob(3, hash_bytes).bind_blob(4, place_bytes);
        update.run();
    }

  private:
    void load() {
        at_ = 0;
        hashes_.clear();
        done_ = true;
        // Reads the block with the lowest fence at or above from_; from_ starts at the lowest
        // int64, so the first load gets the run's lowest block.
        if (!from_) return;
        Statement select(db_,
                         "SELECT id, first, hashes, places FROM code_blocks "
                         "WHERE run = ?1 AND first >= ?2 ORDER BY first LIMIT 1");
        select.bind(1, run_).bind(2, *from_);
        if (!select.step()) return;
        block_ = select.column_int(0);
        const std::int64_t first = select.column_int(1);
        read_words(select.column_blob(2), hashes_);
        read_words(select.column_blob(3), places_);
        // The next load starts just above this block's fence; a fence at the highest int64 leaves
        // no room above it, so the run ends there.
        from_ = first == std::numeric_limits<std::int64_t>::max()
                    ? std::nullopt
                    : std::optional<std::int64_t>(first + 1);
        done_ = hashes_.empty();
    }

    Database& db_;
    std::int64_t run_;
    std::optional<std::int64_t> from_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t block_ = 0;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint64_t> places_;
    std::size_t at_ = 0;
    std::int64_t consumed_ = 0;
    bool done_ = true;
};

// The source runs of the merge into `target`, in id order.
std::vector<std::int64_t> sources_of(Database& db, std::int64_t target) {
    Statement select(db, "SELECT source FROM code_merges WHERE target = ?1 ORDER BY source");
    select.bind(1, target);
    std::vector<std::int64_t> sources;
    while (select.step()) sources.push_back(select.column_int(0));
    return sources;
}

// Moves up to `step_entries` codes, lowest hashes first, from the sources into the target.
// Between steps the target holds every code below some hash and the sources the rest, so
// a probe of all runs finds each code exactly once.
void merge_step(Database& db, std::int64_t target, std::size_t step_entries) {
    std::vector<Cursor> cursors;
    for (const std::int64_t source : sources_of(db, target)) cursors.emplace_back(db, source);
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint64_t> places;
    std::int64_t written = 0;
    for (;;) {
        // Takes the smallest head hash among all sources, so codes enter the target in ascending
        // order across its blocks.
        Cursor* lowest = nullptr;
        for (Cursor& cursor : cursors) {
            if (!cursor.done() && (!lowest || cursor.hash() < lowest->hash())) lowest = &cursor;
        }
        // The buffer is written as a block when it reaches block_entries or when every source is
        // exhausted.
        const bool full = hashes.size() == block_entries;
        if ((full || !lowest) && !hashes.empty()) {
            insert_block(db, target, hashes, places);
            written += static_cast<std::int64_t>(hashes.size());
            hashes.clear();
            places.clear();
        }
        // Stops only at a block boundary once `written` reaches step_entries. Example: with
        // step_entries 4096 a step moves two full blocks; with 0 it still moves one, so every step
        // makes progress.
        if (!lowest || (full && static_cast<std::size_t>(written) >= step_entries)) break;
        hashes.push_back(lowest->hash());
        places.push_back(lowest->place());
        lowest->next();
    }
    // Entry counts move with the codes: the target gains what was written, each source loses what
    // its cursor consumed.
    add_entries(db, target, written);
    for (Cursor& cursor : cursors) {
        cursor.keep_rest();
        add_entries(db, cursor.run(), -cursor.consumed());
        // An exhausted source leaves the merge and its run row is deleted; its blocks were already
        // deleted as the cursor passed them.
        if (!cursor.done()) continue;
        Statement drop(db, "DELETE FROM code_merges WHERE source = ?1");
        drop.bind(1, cursor.run());
        drop.run();
        Statement drop_run(db, "DELETE FROM code_runs WHERE id = ?1");
        drop_run.bind(1, cursor.run());
        drop_run.run();
    }
}

// Merge state lives in code_merges, so a merge left part-way, by a crash or by earlier steps, is
// resumed here before any new one starts.
std::optional<std::int64_t> pending_merge(Database& db) {
    Statement select(db, "SELECT target FROM code_merges ORDER BY target LIMIT 1");
    if (!select.step()) return std::nullopt;
    return select.column_int(0);
}

// Puts the runs `select` finds (the level bound as ?1) into a new run of `level` + 1.
std::int64_t start_merge(Database& db, std::int64_t level, const char* select_sources) {
    // The target is created first so that its id can be bound as ?2, pairing each source the query
    // selects with it.
    const std::int64_t target = new_run(db, level + 1);
    Statement insert(db, std::string("INSERT INTO code_merges (source, target) ") + select_sources);
    insert.bind(1, level).bind(2, target);
    insert.run();
    return target;
}

// The lowest level holding eight runs, its eight oldest put into a merge.
std::optional<std::int64_t> start_full_level_merge(Database& db) {
    Statement full(db,
                   "SELECT level FROM code_runs GROUP BY level HAVING count(*) >= ?1 "
                   "ORDER BY level LIMIT 1");
    // A level counts as full at runs_per_level runs; the lowest such level is merged first.
    full.bind(1, runs_per_level);
    if (!full.step()) return std::nullopt;
    const std::int64_t level = full.column_int(0);
    // Reset before start_merge writes, so no read statement stays open across its inserts.
    full.reset();
    return start_merge(db, level,
                       "SELECT id, ?2 FROM code_runs WHERE level = ?1 AND id != ?2 "
                       "ORDER BY id LIMIT 8");
}

}  // namespace

// The run row exists from construction but counts zero entries until finish(), so
// RunIndex::refresh loads no fences for it and probes and finds skip it.
RunWriter::RunWriter(Database& db, std::int64_t level) : db_(db), run_(new_run(db, level)) {
    hashes_.reserve(block_entries);
    places_.reserve(block_entries);
}

void RunWriter::add(std::uint64_t hash, std::uint64_t place) {
    hashes_.push_back(hash);
    places_.push_back(place);
    // Writes a block as soon as it holds block_entries codes, so no block exceeds that size.
    if (hashes_.size() == block_entries) flush();
}

void RunWriter::flush() {
    if (hashes_.empty()) return;
    insert_block(db_, run_, hashes_, places_);
    entries_ += static_cast<std::int64_t>(hashes_.size());
    hashes_.clear();
    places_.clear();
}

std::int64_t RunWriter::finish() {
    flush();
    // Only now does the run count its codes.
    add_entries(db_, run_, entries_);
    return run_;
}

// Level 1 holds up to 2^23 (8,388,608) codes, and each level above holds runs_per_level times
// more. Example: 10,000,000 codes exceeds 8,388,608 but not 67,108,864, giving level 2; zero codes
// gives 1.
std::int64_t level_for(std::int64_t entries) {
    std::int64_t level = 1;
    for (std::int64_t most = std::int64_t{1} << 23; entries > most; most *= runs_per_level) {
        ++level;
    }
    return level;
}

// `hashes` must be ascending, with `places` at least as long, for the fences and the in-block
// searches to find each code.
std::int64_t write_run(Database& db, int level, std::span<const std::uint64_t> hashes,
                       std::span<const std::uint64_t> places) {
    RunWriter writer(db, level);
    for (std::size_t k = 0; k < hashes.size(); ++k) writer.add(hashes[k], places[k]);
    return writer.finish();
}

// Each step is its own committed transaction, so after_step runs between commits and a failure
// loses at most the step under way.
void settle_runs(Database& db, std::size_t step_entries, const std::function<void()>& after_step) {
    for (;;) {
        Transaction transaction(db);
        std::optional<std::int64_t> target = pending_merge(db);
        // With no merge pending, a full level starts one; the loop ends when neither is left.
        if (!target) target = start_full_level_merge(db);
        if (!target) return;
        merge_step(db, *target, step_entries);
        transaction.commit();
        if (after_step) after_step();
    }
}

void merge_level_zero(Database& db, std::size_t step_entries,
                      const std::function<void()>& after_step) {
    // Settling first leaves no merge pending, so the check below concerns level 0 alone.
    settle_runs(db, step_entries, after_step);
    {
        Transaction transaction(db);
        // Nothing to do while a merge is pending or when level 0 holds fewer than two runs; the
        // transaction was only read in.
        if (pending_merge(db) ||
            db.query_int("SELECT count(*) FROM code_runs WHERE level = 0") < 2) {
            return;
        }
        // Unlike a full-level merge there is no limit: every level-0 run goes into one new level-1
        // run.
        start_merge(db, 0, "SELECT id, ?2 FROM code_runs WHERE level = ?1 AND id != ?2");
        transaction.commit();
    }
    // Drives the new merge to its end, and any merge of level 1 it fills in turn.
    settle_runs(db, step_entries, after_step);
}

}  // namespace marvanel::registry
