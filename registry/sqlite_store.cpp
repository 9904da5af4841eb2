// SPDX-License-Identifier: MIT
#include "registry/sqlite_store.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/folder_lock.h"
#include "platform/process_identity.h"
#include "registry/key_file.h"
#include "registry/recovered_file.h"
#include "registry/sqlite_db.h"
#include "registry/sqlite_schema.h"

namespace marvanel::registry {
namespace {

static_assert(sqlite_migrations.size() == sqlite_schema_version);

// A run's claim of a million codes holds the lock for seconds in a large register (about
// 20 s at 100M codes): another program waits that long rather than fail.
constexpr int busy_timeout_ms = 60'000;
// A bounded page cache: memory stays the same whatever the register's size.
constexpr std::string_view connection_setup =
    "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY;";

// SQLite's integers are signed; the hash's 64 bits are kept as they are.
std::int64_t stored(CodeHash hash) {
    return static_cast<std::int64_t>(hash);
}

bool non_empty_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// What a refused open says: the file, then why and what to do.
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw RegisterError("register " + path + ": " + why);
}

class SqliteStore final : public Register {
  public:
    SqliteStore(std::unique_ptr<Database> db, CodeKey key)
        : db_(std::move(db)),
          key_(std::move(key)),
          insert_code_(*db_,
                       "INSERT INTO codes (hash, batch, line) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT (hash) DO NOTHING"),
          add_claimed_(*db_, "UPDATE batches SET claimed = claimed + ?2 WHERE number = ?1"),
          look_up_(*db_,
                   "SELECT c.batch, c.line, b.state, c.checks, c.first_checked_at "
                   "FROM codes AS c JOIN batches AS b ON b.number = c.batch WHERE c.hash = ?1"),
          count_(*db_,
                 "UPDATE codes SET checks = checks + 1, last_checked_at = ?2, "
                 "first_checked_at = coalesce(first_checked_at, ?2), "
                 "first_checked_from = coalesce(first_checked_from, ?3) "
                 "WHERE hash = ?1 RETURNING checks, first_checked_at, batch"),
          batch_state_(*db_, "SELECT state FROM batches WHERE number = ?1"),
          log_check_(*db_,
                     "INSERT INTO check_log (at, client_address, user_agent, result, code_hash) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)") {}

    std::int64_t begin_batch(const NewBatch& batch) override {
        Statement insert(*db_,
                         "INSERT INTO batches (started_at, mode, layout, layout_key, quantity, "
                         "file_path, host, owner, owns_file, product, made_on, note) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        insert.bind(1, batch.started_at).bind(2, batch.mode).bind(3, batch.layout);
        insert.bind(4, batch.layout_key).bind(5, batch.quantity).bind(6, batch.file_path);
        insert.bind(7, batch.host).bind(8, platform::process_token());
        insert.bind(9, std::int64_t{batch.owns_file}).bind(10, batch.facts.product);
        insert.bind(11, batch.facts.made_on).bind(12, batch.facts.note);
        insert.run();
        return sqlite3_last_insert_rowid(db_->get());
    }

    std::vector<std::size_t> claim(std::int64_t batch,
                                   std::span<const ClaimedCode> codes) override {
        // In hash order the inserts walk the tree from left to right; equal hashes keep their
        // order, so the first of two equal codes is the one registered.
        order_.resize(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            order_[k] = {codes[k].hash, k, codes[k].line};
        }
        std::sort(order_.begin(), order_.end());
        std::vector<std::size_t> taken;
        Transaction transaction(*db_);
        for (const Ordered& code : order_) {
            insert_code_.bind(1, stored(code.hash)).bind(2, batch).bind(3, code.line);
            insert_code_.run();
            if (sqlite3_changes(db_->get()) == 0) taken.push_back(code.position);
        }
        add_claimed_.bind(1, batch).bind(2, static_cast<std::int64_t>(codes.size() - taken.size()));
        add_claimed_.run();
        transaction.commit();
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
    }

    std::int64_t codes_for_layout(const std::string& layout_key) override {
        Statement sum(*db_,
                      "SELECT coalesce(sum(max(claimed, lines)), 0) FROM batches "
                      "WHERE layout_key = ?1");
        sum.bind(1, layout_key);
        return sum.step() ? sum.column_int(0) : 0;
    }

    std::optional<Lookup> look_up(CodeHash hash) override {
        look_up_.bind(1, stored(hash));
        std::optional<Lookup> found;
        if (look_up_.step()) {
            found = Lookup{look_up_.column_int(0), look_up_.column_int(1),
                           state_from_name(look_up_.column_text(2)).value_or(BatchState::Active),
                           look_up_.column_int(3), look_up_.column_text(4)};
        }
        look_up_.reset();
        return found;
    }

    CheckResult count_check(CodeHash hash, const CheckRequest& request) override {
        CheckResult result;
        Transaction transaction(*db_);
        count_.bind(1, stored(hash)).bind(2, request.at).bind(3, request.client_address);
        if (count_.step()) {
            result.status = CheckResult::Status::Genuine;
            result.checks = count_.column_int(0);
            result.first_checked_at = count_.column_text(1);
            result.batch = count_.column_int(2);
        }
        count_.reset();
        std::string_view result_name = "unknown";
        if (result.status == CheckResult::Status::Genuine) {
            batch_state_.bind(1, result.batch);
            const BatchState state =
                batch_state_.step()
                    ? state_from_name(batch_state_.column_text(0)).value_or(BatchState::Active)
                    : BatchState::Active;
            batch_state_.reset();
            result_name = state_name(state);
            if (state == BatchState::Active) result_name = "genuine";
            if (state == BatchState::Suspended) result.status = CheckResult::Status::Suspended;
            if (state == BatchState::Recalled) result.status = CheckResult::Status::Recalled;
        }
        log_check_.bind(1, request.at).bind(2, request.client_address).bind(3, request.user_agent);
        log_check_.bind(4, result_name).bind(5, stored(hash));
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
            b.outcome = outcome_from_name(select.column_text(7)).value_or(Outcome::Failed);
            b.state = state_from_name(select.column_text(8)).value_or(BatchState::Active);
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

    const CodeKey& code_key() const override { return key_; }
    std::string location() const override { return db_->path(); }

    // Batches left running by a process of this machine that is gone: marked interrupted,
    // their own files cut back to the last whole line first.
    void recover_interrupted() {
        struct Dead {
            std::int64_t number;
            std::string file_path;
            bool owns_file;
            std::int64_t claimed;
        };
        std::vector<Dead> dead;
        {
            Statement running(*db_,
                              "SELECT number, owner, file_path, owns_file, claimed FROM batches "
                              "WHERE outcome = 'running' AND host = ?1");
            running.bind(1, platform::host_name());
            while (running.step()) {
                if (platform::process_running(running.column_text(1))) continue;
                dead.push_back({running.column_int(0), running.column_text(2),
                                running.column_int(3) != 0, running.column_int(4)});
            }
        }
        for (const Dead& batch : dead) {
            std::int64_t lines = batch.claimed;  // a file shared with others is left alone
            if (batch.owns_file) lines = recover_code_file(batch.file_path);
            Statement mark(*db_,
                           "UPDATE batches SET outcome = 'interrupted', lines = ?2, ended_at = ?3 "
                           "WHERE number = ?1 AND outcome = 'running'");
            mark.bind(1, batch.number).bind(2, lines).bind(3, platform::iso_local_time());
            mark.run();
        }
    }

  private:
    std::unique_ptr<Database> db_;
    CodeKey key_;
    Statement insert_code_;
    Statement add_claimed_;
    Statement look_up_;
    Statement count_;
    Statement batch_state_;
    Statement log_check_;
    // A code of a claim in hash order; equal hashes keep the order they came in.
    struct Ordered {
        CodeHash hash;
        std::size_t position;
        std::int64_t line;
        bool operator<(const Ordered& other) const {
            return hash != other.hash ? hash < other.hash : position < other.position;
        }
    };
    std::vector<Ordered> order_;
};

// Brings the file from `from` to the current version, all steps in one transaction.
void migrate(Database& db, const CodeKey& key) {
    Transaction transaction(db);
    // Another process may have done it while this one waited for the lock.
    const auto from = static_cast<int>(db.query_int("PRAGMA user_version"));
    if (from >= sqlite_schema_version) return;
    for (int step = from; step < sqlite_schema_version; ++step) db.exec(sqlite_migrations[step]);
    if (from == 0) {
        Statement insert(db, "INSERT INTO register_facts (name, value) VALUES ('key_check', ?1)");
        insert.bind(1, key.check_value());
        insert.run();
    }
    db.exec("PRAGMA user_version = " + std::to_string(sqlite_schema_version));
    transaction.commit();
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
        refuse(db.path(), std::string("not a readable register (") + error.what() +
                              "); restore it from a backup or name another with --register");
    }
    if (version == 0) {
        if (tables > 0) refuse(db.path(), "not a register (another program's database)");
        return 0;
    }
    if (version > sqlite_schema_version) {
        refuse(db.path(),
               "made by a newer version of the program (schema " + std::to_string(version) + ")");
    }
    if (!key) {
        refuse(db.path(),
               "its key file " + key_path + " is missing; restore it from the backup of the key");
    }
    std::string stored_check;
    try {
        Statement check(db, "SELECT value FROM register_facts WHERE name = 'key_check'");
        if (check.step()) stored_check = check.column_text(0);
    } catch (const RegisterError& error) {
        refuse(db.path(), std::string("not a readable register (") + error.what() + ")");
    }
    if (stored_check != key->check_value()) {
        refuse(db.path(), "the key in " + key_path + " is not this register's key");
    }
    return static_cast<int>(version);
}

}  // namespace

std::unique_ptr<Register> open_sqlite_register(const std::string& database_path,
                                               const std::string& key_path) {
    const bool existing = non_empty_file(database_path);
    std::optional<CodeKey> key = read_key_file(key_path);
    auto db = std::make_unique<Database>(
        database_path, SQLITE_OPEN_READWRITE | (existing ? 0 : SQLITE_OPEN_CREATE));
    sqlite3_busy_timeout(db->get(), busy_timeout_ms);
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
        // Pages of 16 KiB: a claim in hash order puts more codes on each page it touches.
        db->exec("PRAGMA page_size = 16384");
        db->exec("PRAGMA journal_mode = WAL");
        migrate(*db, *key);
        // Made by another process meanwhile: its key check decides.
        version = check_file(*db, key, key_path);
    } else {
        db->exec("PRAGMA journal_mode = WAL");
        if (version < sqlite_schema_version) migrate(*db, *key);
    }
    making.reset();
    db->exec(connection_setup);
    auto store = std::make_unique<SqliteStore>(std::move(db), std::move(*key));
    store->recover_interrupted();
    return store;
}

}  // namespace marvanel::registry
