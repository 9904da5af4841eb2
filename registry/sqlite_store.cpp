// SPDX-License-Identifier: MIT
#include "registry/sqlite_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/folder_lock.h"
#include "platform/process_identity.h"
#include "registry/checks_file.h"
#include "registry/hash_sort.h"
#include "registry/key_file.h"
#include "registry/recovered_file.h"
#include "registry/run_blocks.h"
#include "registry/run_index.h"
#include "registry/run_merge.h"
#include "registry/sqlite_db.h"
#include "registry/sqlite_console_sql.h"
#include "registry/sqlite_migration.h"
#include "registry/sqlite_schema.h"

namespace marvanel::registry {
namespace {

static_assert(sqlite_migrations.size() == sqlite_schema_version);

// The last version that kept a row per code; later steps are code, not only SQL.
constexpr int rows_version = 2;
// A bounded page cache: memory stays the same whatever the register's size. The log is
// cut back after a checkpoint, so a large batch leaves no large file behind. Blocks a merge
// frees hold hashes that live on in the merged run: zeroing them (Debian's default) would
// double a merge's writes for no secrecy.
constexpr std::string_view connection_setup =
    "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY; "
    "PRAGMA journal_size_limit = 67108864; PRAGMA secure_delete = FAST;";

// Rows a step of forgetting old checks deletes at the most, in one short transaction.
constexpr int forget_step_rows = 5'000;

constexpr std::string_view reader_mapping = "PRAGMA mmap_size = 17179869184;";

// SQLite's integers are signed; the hash's 64 bits are kept as they are.
std::int64_t stored(CodeHash hash) {
    return static_cast<std::int64_t>(hash);
}

bool non_empty_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// How a reader's refusal tells the user to make a register, when one is wanted there.
std::string make_one(const std::string& path) {
    return "; name another with --register, or make one with: marvanel register init "
           "--register " +
           path;
}

// What a refused open says: the file, then why and what to do.
[[noreturn]] void refuse(RegisterError::Kind kind, const std::string& path,
                         const std::string& why) {
    throw RegisterError(kind, "register " + path + ": " + why);
}

// A stored state or outcome this program never writes: the file was changed behind its
// back, so nothing read from it is trusted as a guess.
template <typename Value>
Value known(std::optional<Value> value, const Database& db, std::string_view what,
            const std::string& text) {
    if (value) return *value;
    refuse(RegisterError::Kind::Corrupt, db.path(),
           "a batch holds an unknown " + std::string(what) + " '" + text + "'");
}

BatchState stored_state(const Database& db, const std::string& text) {
    return known(state_from_name(text), db, "state", text);
}

class SqliteStore final : public Register {
  public:
    SqliteStore(std::unique_ptr<Database> db, std::unique_ptr<Database> checks, CodeKey key,
                SqliteTuning tuning)
        : db_(std::move(db)),
          checks_(std::move(checks)),
          key_(std::move(key)),
          tuning_(std::move(tuning)),
          runs_(*db_),
          begin_read_(*db_, "BEGIN"),
          end_read_(*db_, "COMMIT"),
          read_snapshot_(*db_, "PRAGMA data_version"),
          add_claimed_(*db_, "UPDATE batches SET claimed = claimed + ?2 WHERE number = ?1"),
          batch_state_(*db_, "SELECT state FROM batches WHERE number = ?1"),
          checks_of_(*checks_,
                     "SELECT checks, coalesce(first_checked_at, '') FROM code_checks "
                     "WHERE hash = ?1"),
          count_(*checks_,
                 "INSERT INTO code_checks (hash, checks, first_checked_at, last_checked_at, "
                 "first_checked_network) VALUES (?1, 1, ?2, ?2, ?3) "
                 "ON CONFLICT (hash) DO UPDATE SET checks = checks + 1, last_checked_at = ?2, "
                 "first_checked_at = coalesce(first_checked_at, ?2), "
                 "first_checked_network = coalesce(first_checked_network, ?3) "
                 "RETURNING checks, first_checked_at"),
          log_check_(*checks_,
                     "INSERT INTO check_log (at, client_network, user_agent, result, code_hash, "
                     "batch) VALUES (?1, ?2, ?3, ?4, ?5, ?6)") {}

    std::int64_t begin_batch(const NewBatch& batch) override {
        Statement insert(*db_,
                         "INSERT INTO batches (started_at, mode, layout, layout_key, quantity, "
                         "file_path, host, owner, owns_file, sequence_prefix, sequence_start, "
                         "product, made_on, note) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        insert.bind(1, batch.started_at).bind(2, batch.mode).bind(3, batch.layout);
        insert.bind(4, batch.layout_key).bind(5, batch.quantity).bind(6, batch.file_path);
        insert.bind(7, batch.host).bind(8, platform::process_token());
        insert.bind(9, std::int64_t{batch.owns_file});
        if (batch.sequence_prefix) insert.bind(10, *batch.sequence_prefix);
        insert.bind(11, batch.sequence_start).bind(12, batch.facts.product);
        insert.bind(13, batch.facts.made_on).bind(14, batch.facts.note);
        insert.run();
        return sqlite3_last_insert_rowid(db_->get());
    }

    std::vector<std::size_t> claim(std::int64_t batch,
                                   std::span<const ClaimedCode> codes) override {
        sorted_.resize(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) sorted_[k] = {codes[k].hash, k};
        sort_by_hash(sorted_, scratch_);
        std::vector<std::size_t> taken;
        {
            Transaction transaction(*db_);
            runs_.refresh();
            // The second of two equal codes in one claim is taken by the first.
            found_.assign(sorted_.size(), 0);
            for (std::size_t k = 1; k < sorted_.size(); ++k) {
                if (sorted_[k].hash == sorted_[k - 1].hash) found_[k] = 1;
            }
            runs_.probe(sorted_, found_);
            hashes_.clear();
            places_.clear();
            for (std::size_t k = 0; k < sorted_.size(); ++k) {
                const std::size_t position = sorted_[k].position;
                if (found_[k]) {
                    taken.push_back(position);
                    continue;
                }
                hashes_.push_back(sorted_[k].hash);
                places_.push_back(place_of(batch, codes[position].line));
            }
            // The run list is read again by the next look-up.
            seen_version_.reset();
            if (!hashes_.empty()) write_run(*db_, 0, hashes_, places_);
            add_claimed_.bind(1, batch).bind(2, static_cast<std::int64_t>(hashes_.size()));
            add_claimed_.run();
            if (tuning_.inside_claim) tuning_.inside_claim();
            transaction.commit();
        }
        settle();
        std::sort(taken.begin(), taken.end());
        return taken;
    }

    void finish_batch(std::int64_t batch, Outcome outcome, std::int64_t lines,
                      const std::string& ended_at) override {
        Statement update(*db_,
                         "UPDATE batches SET outcome = ?2, lines = ?3, ended_at = ?4 "
                         "WHERE number = ?1");
        update.bind(1, batch).bind(2, outcome_name(outcome)).bind(3, lines).bind(4, ended_at);
        update.run();
        try {
            merge_level_zero(*db_, tuning_.merge_step_entries, tuning_.after_merge_step);
        } catch (const RegisterError&) {
            // The batch is recorded; its runs are merged by the next writer instead.
        }
    }

    std::int64_t codes_for_layout(const std::string& layout_key) override {
        Statement sum(*db_,
                      "SELECT coalesce(sum(max(claimed, lines)), 0) FROM batches "
                      "WHERE layout_key = ?1");
        sum.bind(1, layout_key);
        return sum.step() ? sum.column_int(0) : 0;
    }

    std::optional<std::int64_t> last_sequence_number(const std::string& prefix) override {
        Statement last(*db_,
                       "SELECT max(sequence_start + max(claimed, lines)) FROM batches "
                       "WHERE sequence_prefix = ?1");
        last.bind(1, prefix);
        if (!last.step() || last.column_null(0)) return std::nullopt;
        return last.column_int(0);
    }

    std::optional<Lookup> look_up(CodeHash hash) override {
        std::optional<Lookup> found = issued(hash);
        if (found) {
            checks_of_.bind(1, stored(hash));
            if (checks_of_.step()) {
                found->checks = checks_of_.column_int(0);
                found->first_checked_at = checks_of_.column_text(1);
            }
            checks_of_.reset();
        }
        return found;
    }

    // A check reads the codes file without its write lock and writes only the checks file,
    // so it never waits for a claim.
    CheckResult count_check(CodeHash hash, const CheckRequest& request) override {
        const std::optional<Lookup> found = issued(hash);
        CheckResult result;
        std::string_view result_name = "unknown";
        Transaction transaction(*checks_);
        if (found) {
            count_.bind(1, stored(hash)).bind(2, request.at).bind(3, request.client_network);
            if (count_.step()) {
                result.checks = count_.column_int(0);
                result.first_checked_at = count_.column_text(1);
            }
            count_.reset();
            result.batch = found->batch;
            result.status = status_of(found->state);
            result_name = result.status == CheckResult::Status::Genuine
                              ? std::string_view("genuine")
                              : state_name(found->state);
        }
        log_check_.bind(1, request.at).bind(2, request.client_network).bind(3, request.user_agent);
        log_check_.bind(4, result_name).bind(5, stored(hash)).bind(6, result.batch);
        log_check_.run();
        transaction.commit();
        return result;
    }

    std::vector<Batch> batches() override {
        Statement select(*db_,
                         "SELECT number, started_at, coalesce(ended_at, ''), mode, layout, "
                         "quantity, lines, outcome, state, file_path, host, product, made_on, "
                         "note FROM batches ORDER BY number");
        std::vector<Batch> all;
        while (select.step()) {
            Batch b;
            b.number = select.column_int(0);
            b.started_at = select.column_text(1);
            b.ended_at = select.column_text(2);
            b.mode = select.column_text(3);
            b.layout = select.column_text(4);
            b.quantity = select.column_int(5);
            b.lines = select.column_int(6);
            const std::string outcome = select.column_text(7);
            b.outcome = known(outcome_from_name(outcome), *db_, "outcome", outcome);
            b.state = stored_state(*db_, select.column_text(8));
            b.file_path = select.column_text(9);
            b.host = select.column_text(10);
            b.facts = {select.column_text(11), select.column_text(12), select.column_text(13)};
            all.push_back(std::move(b));
        }
        return all;
    }

    bool set_state(std::int64_t batch, BatchState state) override {
        Statement update(*db_, "UPDATE batches SET state = ?2 WHERE number = ?1");
        update.bind(1, batch).bind(2, state_name(state));
        update.run();
        return sqlite3_changes(db_->get()) > 0;
    }

    bool set_facts(std::int64_t batch, const BatchFacts& facts) override {
        Statement update(*db_,
                         "UPDATE batches SET product = ?2, made_on = ?3, note = ?4 WHERE number = ?1");
        update.bind(1, batch).bind(2, facts.product).bind(3, facts.made_on).bind(4, facts.note);
        update.run();
        return sqlite3_changes(db_->get()) > 0;
    }

    // Reports and accounts live in the checks file: a service writes only that one.
    std::int64_t add_report(const Report& report) override {
        Statement insert(*checks_,
                         "INSERT INTO reports (at, code_hash, batch, line, network, place, city, "
                         "contact, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        insert.bind(1, report.at).bind(2, stored(report.code_hash)).bind(3, report.batch);
        insert.bind(4, report.line).bind(5, report.network).bind(6, report.place);
        insert.bind(7, report.city).bind(8, report.contact).bind(9, report.note);
        insert.run();
        return sqlite3_last_insert_rowid(checks_->get());
    }

    std::vector<Report> reports() override {
        Statement select(*checks_,
                         "SELECT number, at, code_hash, batch, line, network, place, city, "
                         "contact, note FROM reports ORDER BY number DESC");
        std::vector<Report> all;
        while (select.step()) {
            all.push_back(Report{.number = select.column_int(0),
                                 .at = select.column_text(1),
                                 .code_hash = static_cast<CodeHash>(select.column_int(2)),
                                 .batch = select.column_int(3),
                                 .line = select.column_int(4),
                                 .network = select.column_text(5),
                                 .place = select.column_text(6),
                                 .city = select.column_text(7),
                                 .contact = select.column_text(8),
                                 .note = select.column_text(9)});
        }
        return all;
    }

    std::vector<BatchChecks> batch_checks() override {
        Statement select(*checks_, console_sql::batch_checks);
        std::vector<BatchChecks> all;
        while (select.step()) {
            all.push_back({select.column_int(0), select.column_int(1), select.column_text(2),
                           select.column_text(3)});
        }
        return all;
    }

    std::vector<DayChecks> checks_per_day(const std::string& since_day) override {
        Statement select(*checks_, console_sql::checks_per_day);
        select.bind(1, since_day);
        std::vector<DayChecks> all;
        while (select.step()) {
            all.push_back({select.column_text(0), select.column_int(1), select.column_int(2)});
        }
        return all;
    }

    // The log names each code by its hash; the codes file's look-up gives its line.
    std::vector<CopiedCode> copied_codes(const SuspicionLimits& limits) override {
        std::vector<std::pair<CodeHash, CopiedCode>> found;
        {
            Statement select(*checks_, console_sql::copied_codes);
            select.bind(1, limits.min_networks).bind(2, limits.max_checks);
            while (select.step()) {
                found.push_back({static_cast<CodeHash>(select.column_int(1)),
                                 CopiedCode{.batch = select.column_int(0),
                                            .checks = select.column_int(2),
                                            .networks = select.column_int(3),
                                            .first_checked_at = select.column_text(4),
                                            .last_checked_at = select.column_text(5)}});
            }
        }
        std::vector<CopiedCode> copies;
        for (auto& [hash, copy] : found) {
            if (const std::optional<Lookup> place = issued(hash)) {
                copy.batch = place->batch;
                copy.line = place->line;
            }
            copies.push_back(std::move(copy));
        }
        std::stable_sort(copies.begin(), copies.end(), [](const CopiedCode& a, const CopiedCode& b) {
            return a.checks != b.checks ? a.checks > b.checks : a.networks > b.networks;
        });
        return copies;
    }

    std::vector<GuessingClient> guessing_clients(const SuspicionLimits& limits) override {
        Statement select(*checks_, console_sql::guessing_clients);
        select.bind(1, limits.unknown_per_hour);
        std::vector<GuessingClient> all;
        while (select.step()) {
            all.push_back({select.column_text(0), select.column_text(1), select.column_int(2)});
        }
        return all;
    }

    // In short transactions: a long delete would hold up the buyers' checks.
    std::int64_t forget_checks_before(const std::string& before) override {
        Statement forget(*checks_, console_sql::forget_checks);
        std::int64_t forgotten = 0;
        for (;;) {
            forget.bind(1, before).bind(2, std::int64_t{forget_step_rows});
            forget.run();
            const int rows = sqlite3_changes(checks_->get());
            forgotten += rows;
            if (rows < forget_step_rows) return forgotten;
        }
    }

    bool add_account(const std::string& name, const std::string& password_hash) override {
        Statement insert(*checks_,
                         "INSERT INTO accounts (name, password_hash) VALUES (?1, ?2) "
                         "ON CONFLICT (name) DO NOTHING");
        insert.bind(1, name).bind(2, password_hash);
        insert.run();
        return sqlite3_changes(checks_->get()) > 0;
    }

    bool remove_account(const std::string& name) override {
        Statement remove(*checks_, "DELETE FROM accounts WHERE name = ?1");
        remove.bind(1, name);
        remove.run();
        return sqlite3_changes(checks_->get()) > 0;
    }

    std::optional<std::string> account_password_hash(const std::string& name) override {
        Statement select(*checks_, "SELECT password_hash FROM accounts WHERE name = ?1");
        select.bind(1, name);
        if (!select.step()) return std::nullopt;
        return select.column_text(0);
    }

    const CodeKey& code_key() const override { return key_; }
    std::string location() const override { return db_->path(); }

    // Batches left running by a process of this machine that is gone; only this machine
    // can tell whether one of its processes lives.
    std::vector<std::int64_t> recover_dead_batches() override {
        std::vector<std::pair<std::int64_t, DeadBatch>> dead;
        {
            Statement running(*db_,
                              "SELECT number, owner, file_path, owns_file, claimed FROM batches "
                              "WHERE outcome = 'running' AND host = ?1");
            running.bind(1, platform::host_name());
            while (running.step()) {
                if (platform::process_running(running.column_text(1))) continue;
                dead.push_back(
                    {running.column_int(0), DeadBatch{.claimed = running.column_int(4),
                                                      .file_path = running.column_text(2),
                                                      .host = platform::host_name(),
                                                      .owns_file = running.column_int(3) != 0}});
            }
        }
        std::vector<std::int64_t> marked;
        for (const auto& [number, batch] : dead) {
            // The file is cut first: a recovery that dies half-way is simply done again.
            const std::int64_t lines = dead_batch_lines(batch);
            Statement mark(*db_,
                           "UPDATE batches SET outcome = 'interrupted', lines = ?2, ended_at = ?3 "
                           "WHERE number = ?1 AND outcome = 'running'");
            mark.bind(1, number).bind(2, lines).bind(3, platform::iso_local_time());
            mark.run();
            if (sqlite3_changes(db_->get()) > 0) marked.push_back(number);
        }
        return marked;
    }

    // Claims write the codes file, checks the checks file.
    bool writable() override {
        return sqlite3_db_readonly(db_->get(), "main") == 0 &&
               sqlite3_db_readonly(checks_->get(), "main") == 0;
    }

  private:
    static CheckResult::Status status_of(BatchState state) {
        switch (state) {
            case BatchState::Suspended: return CheckResult::Status::Suspended;
            case BatchState::Recalled: return CheckResult::Status::Recalled;
            case BatchState::Active: break;
        }
        return CheckResult::Status::Genuine;
    }

    // Where the code was issued and its batch's state, read in one snapshot of the codes
    // file; no checks.
    std::optional<Lookup> issued(CodeHash hash) {
        // Prepared once: a look-up is short, and parsing BEGIN and COMMIT would be much of it.
        begin_read_.run();
        try {
            std::optional<Lookup> found = issued_in_snapshot(hash);
            runs_.end_find();
            end_read_.run();
            return found;
        } catch (const RegisterError&) {
            runs_.end_find();
            sqlite3_exec(db_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<Lookup> issued_in_snapshot(CodeHash hash) {
        take_snapshot();
        const std::optional<std::uint64_t> place = runs_.find(hash);
        if (!place) return std::nullopt;
        Lookup found{batch_of(*place), line_of(*place), BatchState::Active, 0, {}};
        found.state = state_of(found.batch);
        return found;
    }

    // Starts the read transaction's snapshot and brings the run list and the batch states
    // up to it. Both are read again only when the file changed since the last look-up: the
    // pager's data version moves with every commit, this connection's own included.
    void take_snapshot() {
        read_snapshot_.step();
        read_snapshot_.reset();
        unsigned int version = 0;
        const bool versioned = sqlite3_file_control(db_->get(), "main",
                                                    SQLITE_FCNTL_DATA_VERSION, &version) ==
                               SQLITE_OK;
        if (versioned && seen_version_ == version) return;
        runs_.refresh();
        states_.clear();
        seen_version_ = versioned ? std::optional<unsigned int>(version) : std::nullopt;
    }

    BatchState state_of(std::int64_t batch) {
        if (const auto known_state = states_.find(batch); known_state != states_.end()) {
            return known_state->second;
        }
        batch_state_.bind(1, batch);
        const std::string state = batch_state_.step() ? batch_state_.column_text(0) : "";
        batch_state_.reset();
        const BatchState parsed = stored_state(*db_, state);
        states_.emplace(batch, parsed);
        return parsed;
    }

    // Merges that the claims made due; a failure leaves them to the next writer, as the
    // claim itself is committed and whole.
    void settle() {
        try {
            settle_runs(*db_, tuning_.merge_step_entries, tuning_.after_merge_step);
        } catch (const RegisterError&) {
        }
    }

    std::unique_ptr<Database> db_;
    std::unique_ptr<Database> checks_;
    CodeKey key_;
    SqliteTuning tuning_;
    RunIndex runs_;
    Statement begin_read_;
    Statement end_read_;
    Statement read_snapshot_;
    Statement add_claimed_;
    Statement batch_state_;
    Statement checks_of_;
    Statement count_;
    Statement log_check_;
    std::vector<SortedCode> sorted_;
    std::vector<SortedCode> scratch_;
    std::vector<char> found_;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint64_t> places_;
    // The data version the run list and batch states were read at, if they are current.
    std::optional<unsigned int> seen_version_;
    std::unordered_map<std::int64_t, BatchState> states_;
};

// Brings the file from `from` to the last row-per-code version, all steps in one
// transaction; migrate_to_runs takes it on from there.
void migrate(Database& db, const CodeKey& key) {
    Transaction transaction(db);
    // Another process may have done it while this one waited for the lock.
    const auto from = static_cast<int>(db.query_int("PRAGMA user_version"));
    if (from >= rows_version) return;
    for (int step = from; step < rows_version; ++step) db.exec(sqlite_migrations[step]);
    if (from == 0) {
        Statement insert(db, "INSERT INTO register_facts (name, value) VALUES ('key_check', ?1)");
        insert.bind(1, key.check_value());
        insert.run();
    }
    db.exec("PRAGMA user_version = " + std::to_string(rows_version));
    transaction.commit();
}

// The steps after the sorted runs only add columns: plain SQL, in one transaction.
void migrate_past_runs(Database& db) {
    Transaction transaction(db);
    const auto from = static_cast<int>(db.query_int("PRAGMA user_version"));
    if (from <= rows_version || from >= sqlite_schema_version) return;
    for (int step = from; step < sqlite_schema_version; ++step) db.exec(sqlite_migrations[step]);
    db.exec("PRAGMA user_version = " + std::to_string(sqlite_schema_version));
    transaction.commit();
}

// The checks file's step that gives each logged check its batch reads the codes file's
// runs, in one snapshot of it.
void migrate_checks_with_batches(Database& codes, Database& checks) {
    ReadTransaction reading(codes);
    RunIndex runs(codes);
    runs.refresh();
    try {
        migrate_checks_file(checks, [&runs](std::uint64_t hash) {
            const std::optional<std::uint64_t> place = runs.find(hash);
            return place ? batch_of(*place) : std::int64_t{0};
        });
    } catch (...) {
        runs.end_find();
        throw;
    }
    runs.end_find();
    reading.commit();
}

// A file SQLite cannot read as a register; a lock or a denied read says so as it is.
[[noreturn]] void unreadable(const Database& db, const RegisterError& error,
                             const std::string& advice) {
    if (error.kind() == RegisterError::Kind::Busy || error.kind() == RegisterError::Kind::Denied) {
        throw error;
    }
    refuse(RegisterError::Kind::Corrupt, db.path(),
           std::string("not a readable register (") + error.what() + ")" + advice);
}

// Reads, writing nothing, whether the file is a register this program can use with the key.
// Returns the file's schema version; 0 for a new, empty file.
int check_file(Database& db, const std::optional<CodeKey>& key, const std::string& key_path) {
    std::int64_t version = 0;
    std::int64_t tables = 0;
    try {
        version = db.query_int("PRAGMA user_version");
        tables = db.query_int("SELECT count(*) FROM sqlite_schema");
    } catch (const RegisterError& error) {
        unreadable(db, error, "; restore it from a backup or name another with --register");
    }
    if (version == 0) {
        if (tables > 0) {
            refuse(RegisterError::Kind::Absent, db.path(),
                   "not a register (another program's database)");
        }
        return 0;
    }
    if (version > sqlite_schema_version) {
        refuse(RegisterError::Kind::Version, db.path(),
               "made by a newer version of the program (schema " + std::to_string(version) + ")");
    }
    if (!key) {
        refuse(RegisterError::Kind::Key, db.path(),
               "its key file " + key_path + " is missing; restore it from the backup of the key");
    }
    std::string stored_check;
    try {
        Statement check(db, "SELECT value FROM register_facts WHERE name = 'key_check'");
        if (check.step()) stored_check = check.column_text(0);
    } catch (const RegisterError& error) {
        unreadable(db, error, "");
    }
    if (stored_check != key->check_value()) {
        refuse(RegisterError::Kind::Key, db.path(),
               "the key in " + key_path + " is not this register's key");
    }
    return static_cast<int>(version);
}

// A register that must be there already and current: nothing is made, migrated or mended.
std::unique_ptr<Register> open_existing(const std::string& database_path,
                                        const std::string& key_path, const SqliteTuning& tuning) {
    struct stat info {};
    if (stat(database_path.c_str(), &info) != 0) {
        const int error = errno;
        refuse(error == ENOENT   ? RegisterError::Kind::Absent
               : error == EACCES ? RegisterError::Kind::Denied
                                 : RegisterError::Kind::Io,
               database_path,
               std::string("no register here (") + std::strerror(error) + ")" +
                   make_one(database_path));
    }
    if (!S_ISREG(info.st_mode) || info.st_size == 0) {
        refuse(RegisterError::Kind::Absent, database_path,
               std::string(S_ISREG(info.st_mode) ? "an empty file" : "not a file") +
                   ", not a register" + make_one(database_path));
    }
    const std::optional<CodeKey> key = read_key_file(key_path);
    auto db = std::make_unique<Database>(database_path, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db->get(), tuning.busy_timeout_ms);
    const int version = check_file(*db, key, key_path);
    if (version == 0) {
        refuse(RegisterError::Kind::Absent, database_path,
               "not a register (a database without its tables)" + make_one(database_path));
    }
    if (version < sqlite_schema_version) {
        refuse(RegisterError::Kind::Version, database_path,
               "made by an older version of the program (schema " + std::to_string(version) +
                   "); bring it up to date with: marvanel register init --register " +
                   database_path);
    }
    db->exec(connection_setup);
    // A reader's look-ups land in random blocks: mapped pages spare a read and a copy each
    // once the file outgrows the page cache (SQLite caps the size at its build's limit).
    // Writers keep to the bounded cache, so a claim's memory stays the same.
    db->exec(reader_mapping);
    auto checks = open_checks_file(checks_file_path(database_path), *key, ChecksFile::Existing);
    return std::make_unique<SqliteStore>(std::move(db), std::move(checks), std::move(*key),
                                         tuning);
}

// A writer's open: makes the register when the file is missing or empty, migrates it.
std::unique_ptr<Register> open_writer(const std::string& database_path,
                                      const std::string& key_path, const SqliteTuning& tuning) {
    const bool existing = non_empty_file(database_path);
    std::optional<CodeKey> key = read_key_file(key_path);
    auto db = std::make_unique<Database>(
        database_path, SQLITE_OPEN_READWRITE | (existing ? 0 : SQLITE_OPEN_CREATE));
    sqlite3_busy_timeout(db->get(), tuning.busy_timeout_ms);
    int version = check_file(*db, key, key_path);
    // Making a register is done by one program at a time: two that both found the file new
    // would otherwise race to switch its journal mode, and SQLite turns the loser away at
    // once rather than making it wait.
    std::optional<platform::FolderLock> making;
    if (version == 0) {
        making.emplace(database_path);
        key = read_key_file(key_path);
        version = check_file(*db, key, key_path);
    }
    if (version == 0) {
        if (!key) key = create_key_file(key_path);
        // WAL before the first table, so the file never exists in the other journal mode.
        // Pages of 16 KiB: a block of 2,048 hashes takes few pages, read in few steps.
        db->exec("PRAGMA page_size = 16384");
        db->exec("PRAGMA journal_mode = WAL");
        migrate(*db, *key);
        // Made by another process meanwhile: its key check decides.
        version = check_file(*db, key, key_path);
    } else {
        db->exec("PRAGMA journal_mode = WAL");
        if (version < rows_version) migrate(*db, *key);
    }
    making.reset();
    db->exec(connection_setup);
    auto checks = open_checks_file(checks_file_path(database_path), *key, ChecksFile::Make);
    if (version < sqlite_schema_version) {
        migrate_to_runs(*db, *checks);
        migrate_past_runs(*db);
    }
    if (checks->query_int("PRAGMA user_version") < checks_file_version) {
        migrate_checks_with_batches(*db, *checks);
    }
    return std::make_unique<SqliteStore>(std::move(db), std::move(checks), std::move(*key),
                                         tuning);
}

}  // namespace

std::unique_ptr<Register> open_sqlite_register(const std::string& database_path,
                                               const std::string& key_path, OpenMode mode,
                                               const SqliteTuning& tuning) {
    return mode == OpenMode::Existing ? open_existing(database_path, key_path, tuning)
                                      : open_writer(database_path, key_path, tuning);
}

}  // namespace marvanel::registry
