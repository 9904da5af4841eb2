// SPDX-License-Identifier: MIT
#include "registry/postgres_store.h"

#include <map>
#include <utility>

#include "platform/process_identity.h"
#include "registry/key_file.h"
#include "registry/postgres_connection.h"
#include "registry/postgres_schema.h"
#include "registry/recovered_file.h"

namespace marvanel::registry {

namespace {

// A running batch holds a session lock on (batch_lock_space, number) until it finishes, so
// another program can tell a batch whose program is gone from one still being written.
constexpr const char* batch_lock_space = "1296128590";

// Every parameter goes to the server as text, integers as decimal digits.
std::string number_text(std::int64_t number) {
    return std::to_string(number);
}

// The register keeps the hash's 64 bits in a signed bigint.
std::string hash_text(CodeHash hash) {
    // The cast keeps the 64 bits, so a hash of 2^63 or more is stored as a negative bigint;
    // reports() casts it back to CodeHash and gets the same bits.
    return std::to_string(static_cast<std::int64_t>(hash));
}

// The console's lists, each read in the order of one of the check log's indexes
// (postgres_v5.sql); a copied code's line comes from its row in codes.
constexpr const char* copied_codes_sql = R"sql(
SELECT l.batch, c.line, l.checks, l.networks, l.first_at, l.last_at
  FROM (SELECT batch, code_hash, count(*) AS checks,
               count(DISTINCT client_network) AS networks, min(at) AS first_at,
               max(at) AS last_at
          FROM check_log WHERE batch > 0 GROUP BY batch, code_hash
        HAVING count(DISTINCT client_network) >= $1 OR count(*) > $2) AS l
  LEFT JOIN codes AS c ON c.hash = l.code_hash
 ORDER BY l.checks DESC, l.networks DESC, l.batch, c.line
)sql";

// Counts the check and logs it in one statement: the row's update is atomic under its lock,
// and the log line is written whether or not the code is registered.
constexpr const char* count_check_sql = R"sql(
WITH hit AS (
    UPDATE codes AS c
       SET checks = c.checks + 1,
           first_checked_at = coalesce(c.first_checked_at, $2),
           first_checked_network = coalesce(c.first_checked_network, $3),
           last_checked_at = $2
      FROM batches AS b
     WHERE c.hash = $1 AND b.number = c.batch
    RETURNING c.checks, c.first_checked_at, c.batch, b.state
), logged AS (
    INSERT INTO check_log (at, client_network, user_agent, result, code_hash, batch)
    SELECT $2, $3, $4,
           coalesce((SELECT CASE state WHEN 'active' THEN 'genuine' ELSE state END FROM hit),
                    'unknown'),
           $1, coalesce((SELECT batch FROM hit), 0)
)
SELECT checks, first_checked_at, batch, state FROM hit
)sql";

std::string name_text(std::string_view name) {
    return std::string(name);
}

[[noreturn]] void refuse(const pg::Connection& db, RegisterError::Kind kind,
                         const std::string& why) {
    // Messages name the register by where(), which leaves out the password.
    throw RegisterError(kind, "register " + db.where() + ": " + why);
}

// A stored state or outcome this program never writes is a register changed behind its
// back: an error, never a guess.
template <typename Value>
Value known(std::optional<Value> value, const pg::Connection& db, std::string_view what,
            std::string_view text) {
    if (value) return *value;
    // refuse never returns, so no value is needed after it.
    refuse(db, RegisterError::Kind::Corrupt,
           "a batch holds an unknown " + std::string(what) + " '" + std::string(text) + "'");
}

// Refuses, having written nothing, a register whose key file is missing or holds another key.
void check_key(pg::Connection& db, const std::optional<CodeKey>& key, const std::string& key_path) {
    // Refused before any statement runs, so a missing key file changes nothing in the database.
    if (!key) {
        refuse(db, RegisterError::Kind::Key,
               "its key file " + key_path + " is missing; restore it from the backup of the key");
    }
    const pg::Result stored = db.exec("SELECT value FROM register_facts WHERE name = 'key_check'");
    // No key_check row is treated as another key, just like a different value.
    if (stored.rows() != 1 || stored.text(0, 0) != key->check_value()) {
        refuse(db, RegisterError::Kind::Key,
               "the key in " + key_path + " is not this register's key");
    }
}

// All statements go through the one connection db_, so a batch's session lock belongs to that
// connection's session and lasts only while the session does.
class PostgresRegister final : public Register {
  public:
    // db_owner_ is declared before db_, so it is set before db_ is bound to the connection it
    // holds.
    PostgresRegister(std::unique_ptr<pg::Connection> db, CodeKey key)
        : db_owner_(std::move(db)), db_(*db_owner_), key_(std::move(key)) {}

    void prepare() {
        // Prepared through the connection, which prepares them again after each reconnection;
        // these are the statements each check runs.
        db_.prepare("count_check", count_check_sql);
        db_.prepare("look_up",
                    "SELECT c.batch, c.line, b.state, c.checks, c.first_checked_at "
                    "FROM codes AS c JOIN batches AS b ON b.number = c.batch WHERE c.hash = $1");
    }

    // The row and its lock come in one transaction: no other program ever sees the running
    // batch before its owner holds the lock, so none takes it for the batch of a dead run.
    std::int64_t begin_batch(const NewBatch& batch) override {
        // The insert and the lock share one transaction, so the new row only becomes visible once
        // the lock is held.
        db_.exec("BEGIN");
        std::optional<std::int64_t> number;
        try {
            const pg::Result row = db_.exec(
                "INSERT INTO batches (started_at, mode, layout, layout_key, quantity, file_path,"
                " host, owner, owns_file, sequence_prefix, sequence_start, product, made_on,"
                " note) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)"
                " RETURNING number",
                {batch.started_at, batch.mode, batch.layout, batch.layout_key,
                 number_text(batch.quantity), batch.file_path, batch.host,
                 platform::process_token(), batch.owns_file ? "true" : "false",
                 batch.sequence_prefix, number_text(batch.sequence_start), batch.facts.product,
                 batch.facts.made_on, batch.facts.note});
            // The number is kept outside the try block's scope, so the handler knows whether a
            // lock may need releasing.
            number = row.integer(0, 0);
            // A session-level lock survives COMMIT and is held until finish_batch releases it or
            // the session ends; recover_dead_batches takes any running batch whose lock it can get
            // as dead.
            db_.exec("SELECT pg_advisory_lock($1::integer, $2::integer)",
                     {batch_lock_space, number_text(*number)});
            db_.exec("COMMIT");
            return *number;
        } catch (...) {
            db_.roll_back();
            // Rolling back does not drop a session-level advisory lock, so it is released
            // explicitly once a number was obtained.
            if (number) release_lock(*number);
            throw;
        }
    }

    std::vector<std::size_t> claim(std::int64_t batch,
                                   std::span<const ClaimedCode> codes) override {
        // Rows go in in hash order, so two writers whose blocks share codes wait for each
        // other in one order and never deadlock.
        std::string rows;
        // An estimate of the bytes each row takes: a hash of up to 20 characters, a line, a
        // position and three separators.
        rows.reserve(codes.size() * 32);
        // Each row holds the hash, line and position in the block, separated by tabs as COPY text
        // form expects; the position lets the insert keep the earliest of a repeated hash.
        for (std::size_t position = 0; position < codes.size(); ++position) {
            rows += hash_text(codes[position].hash);
            rows += '\t';
            rows += number_text(codes[position].line);
            rows += '\t';
            rows += std::to_string(position);
            rows += '\n';
        }
        // The temporary table must exist before the COPY; it is made outside the transaction.
        make_claim_table();
        db_.exec("BEGIN");
        try {
            db_.copy_in("COPY claim_block (hash, line, position) FROM STDIN", rows);
            // Of a code repeated within the block, the first is the one registered.
            const pg::Result inserted = db_.exec(
                "INSERT INTO codes (hash, batch, line) SELECT hash, $1, line FROM"
                " (SELECT DISTINCT ON (hash) hash, line FROM claim_block ORDER BY hash, position)"
                " AS firsts ORDER BY hash ON CONFLICT (hash) DO NOTHING RETURNING hash, line",
                {number_text(batch)});
            // claimed grows only by the rows actually inserted: a block of 10 codes with 2 already
            // registered adds 8.
            db_.exec("UPDATE batches SET claimed = claimed + $2 WHERE number = $1",
                     {number_text(batch), number_text(inserted.rows())});
            db_.exec("COMMIT");
            // The rows the insert returned decide which positions are reported as refused; they
            // are only returned once COMMIT succeeded.
            return refused(codes, inserted);
        } catch (...) {
            // A failed COPY or insert leaves neither codes nor a change to claimed.
            db_.roll_back();
            throw;
        }
    }

    void finish_batch(std::int64_t batch, Outcome outcome, std::int64_t lines,
                      const std::string& ended_at) override {
        // The lock is released only after this update succeeds; if it throws, the lock stays until
        // the session ends.
        db_.exec("UPDATE batches SET outcome = $2, lines = $3, ended_at = $4 WHERE number = $1",
                 {number_text(batch), name_text(outcome_name(outcome)), number_text(lines), ended_at});
        release_lock(batch);
    }

    std::int64_t codes_for_layout(const std::string& layout_key) override {
        // Each batch counts the larger of its registered codes and its file's lines; coalesce
        // turns "no batches" into 0.
        return db_.exec("SELECT coalesce(sum(greatest(claimed, lines)), 0) FROM batches"
                        " WHERE layout_key = $1",
                        {layout_key})
            .integer(0, 0);
    }

    std::optional<std::int64_t> last_sequence_number(const std::string& prefix) override {
        // The end of each batch is its start plus its count, and the largest end wins: a batch
        // starting at 1000 with 250 codes gives 1250.
        const pg::Result row = db_.exec(
            "SELECT max(sequence_start + greatest(claimed, lines)) FROM batches"
            " WHERE sequence_prefix = $1",
            {prefix});
        // max() over no matching batch is NULL: no batch has used this prefix.
        if (row.is_null(0, 0)) return std::nullopt;
        return row.integer(0, 0);
    }

    std::optional<Lookup> look_up(CodeHash hash) override {
        // The hash is sent as signed text, the same form claim stored it in.
        const pg::Result row = db_.exec_prepared("look_up", {hash_text(hash)});
        if (row.rows() == 0) return std::nullopt;
        // A stored state this program cannot name throws Corrupt instead of being mapped to a
        // guess.
        return Lookup{.batch = row.integer(0, 0),
                      .line = row.integer(0, 1),
                      .state = known(state_from_name(row.text(0, 2)), db_, "state", row.text(0, 2)),
                      .checks = row.integer(0, 3),
                      .first_checked_at = std::string(row.text(0, 4))};
    }

    CheckResult count_check(CodeHash hash, const CheckRequest& request) override {
        // No row comes back for an unknown hash, yet the statement still logs the check with
        // result 'unknown' and batch 0.
        const pg::Result row = db_.exec_prepared(
            "count_check",
            {hash_text(hash), request.at, request.client_network, request.user_agent});
        CheckResult result;
        // A default CheckResult stands for a code the register does not hold.
        if (row.rows() == 0) return result;
        result.checks = row.integer(0, 0);
        // This is the value after coalesce, so a code's first check reports its own time.
        result.first_checked_at = std::string(row.text(0, 1));
        result.batch = row.integer(0, 2);
        switch (known(state_from_name(row.text(0, 3)), db_, "state", row.text(0, 3))) {
            // Matches the mapping the statement writes into check_log, where 'active' is logged as
            // 'genuine'.
            case BatchState::Active: result.status = CheckResult::Status::Genuine; break;
            case BatchState::Suspended: result.status = CheckResult::Status::Suspended; break;
            case BatchState::Recalled: result.status = CheckResult::Status::Recalled; break;
        }
        return result;
    }

    std::vector<Batch> batches() override {
        // Oldest batch first; a NULL column such as ended_at reads as empty text.
        const pg::Result rows = db_.exec(
            "SELECT number, started_at, ended_at, mode, layout, quantity, lines, outcome, state,"
            " file_path, host, product, made_on, note FROM batches ORDER BY number");
        std::vector<Batch> all;
        all.reserve(static_cast<std::size_t>(rows.rows()));
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back(Batch{
                .number = rows.integer(r, 0),
                .started_at = std::string(rows.text(r, 1)),
                .ended_at = std::string(rows.text(r, 2)),
                .mode = std::string(rows.text(r, 3)),
                .layout = std::string(rows.text(r, 4)),
                .quantity = rows.integer(r, 5),
                .lines = rows.integer(r, 6),
                .outcome =
                    known(outcome_from_name(rows.text(r, 7)), db_, "outcome", rows.text(r, 7)),
                .state = known(state_from_name(rows.text(r, 8)), db_, "state", rows.text(r, 8)),
                .file_path = std::string(rows.text(r, 9)),
                .host = std::string(rows.text(r, 10)),
                .facts = {std::string(rows.text(r, 11)), std::string(rows.text(r, 12)),
                          std::string(rows.text(r, 13))}});
        }
        return all;
    }

    bool set_state(std::int64_t batch, BatchState state) override {
        // Returns false when no batch has that number.
        return db_.exec("UPDATE batches SET state = $2 WHERE number = $1",
                        {number_text(batch), name_text(state_name(state))})
                   .affected() == 1;
    }

    bool set_facts(std::int64_t batch, const BatchFacts& facts) override {
        return db_.exec("UPDATE batches SET product = $2, made_on = $3, note = $4 WHERE number = $1",
                        {number_text(batch), facts.product, facts.made_on, facts.note})
                   .affected() == 1;
    }

    std::int64_t add_report(const Report& report) override {
        // RETURNING gives the new report's number, which is also the method's result.
        return db_.exec("INSERT INTO reports (at, code_hash, batch, line, network, place, city,"
                        " contact, note) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
                        " RETURNING number",
                        {report.at, hash_text(report.code_hash), number_text(report.batch),
                         number_text(report.line), report.network, report.place, report.city,
                         report.contact, report.note})
            .integer(0, 0);
    }

    std::vector<Report> reports() override {
        const pg::Result rows = db_.exec(
            "SELECT number, at, code_hash, batch, line, network, place, city, contact, note"
            " FROM reports ORDER BY number DESC");
        std::vector<Report> all;
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back(Report{.number = rows.integer(r, 0),
                                 .at = std::string(rows.text(r, 1)),
                                 .code_hash = static_cast<CodeHash>(rows.integer(r, 2)),
                                 .batch = rows.integer(r, 3),
                                 .line = rows.integer(r, 4),
                                 .network = std::string(rows.text(r, 5)),
                                 .place = std::string(rows.text(r, 6)),
                                 .city = std::string(rows.text(r, 7)),
                                 .contact = std::string(rows.text(r, 8)),
                                 .note = std::string(rows.text(r, 9))});
        }
        return all;
    }

    std::vector<BatchChecks> batch_checks() override {
        const pg::Result rows = db_.exec(
            "SELECT batch, count(*), min(at), max(at) FROM check_log WHERE batch > 0"
            " GROUP BY batch ORDER BY batch");
        std::vector<BatchChecks> all;
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back({rows.integer(r, 0), rows.integer(r, 1), std::string(rows.text(r, 2)),
                           std::string(rows.text(r, 3))});
        }
        return all;
    }

    std::vector<DayChecks> checks_per_day(const std::string& since_day) override {
        const pg::Result rows = db_.exec(
            "SELECT substr(at, 1, 10), batch, count(*) FROM check_log"
            " WHERE substr(at, 1, 10) >= $1 GROUP BY substr(at, 1, 10), batch"
            " ORDER BY substr(at, 1, 10), batch",
            {since_day});
        std::vector<DayChecks> all;
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back({std::string(rows.text(r, 0)), rows.integer(r, 1), rows.integer(r, 2)});
        }
        return all;
    }

    std::vector<CopiedCode> copied_codes(const SuspicionLimits& limits) override {
        const pg::Result rows = db_.exec(
            copied_codes_sql, {number_text(limits.min_networks), number_text(limits.max_checks)});
        std::vector<CopiedCode> all;
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back({.batch = rows.integer(r, 0),
                           .line = rows.is_null(r, 1) ? 0 : rows.integer(r, 1),
                           .checks = rows.integer(r, 2),
                           .networks = rows.integer(r, 3),
                           .first_checked_at = std::string(rows.text(r, 4)),
                           .last_checked_at = std::string(rows.text(r, 5))});
        }
        return all;
    }

    std::vector<GuessingClient> guessing_clients(const SuspicionLimits& limits) override {
        const pg::Result rows = db_.exec(
            "SELECT client_network, substr(at, 1, 13), count(*) FROM check_log"
            " WHERE batch = 0 GROUP BY client_network, substr(at, 1, 13)"
            " HAVING count(*) > $1"
            " ORDER BY substr(at, 1, 13) DESC, count(*) DESC, client_network",
            {number_text(limits.unknown_per_hour)});
        std::vector<GuessingClient> all;
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back({std::string(rows.text(r, 0)), std::string(rows.text(r, 1)),
                           rows.integer(r, 2)});
        }
        return all;
    }

    // Rows a check is adding meanwhile are not held up: one statement is enough here.
    std::int64_t forget_checks_before(const std::string& before) override {
        // Returns how many log rows were deleted, those with at earlier than `before`.
        return db_.exec("DELETE FROM check_log"
                        " WHERE substr(at, 1, 10) <= substr($1, 1, 10) AND at < $1",
                        {before})
            .affected();
    }

    bool add_account(const std::string& name, const std::string& password_hash) override {
        // ON CONFLICT DO NOTHING leaves a taken name untouched with 0 rows affected, so false
        // means the name exists.
        return db_.exec("INSERT INTO accounts (name, password_hash) VALUES ($1, $2)"
                        " ON CONFLICT (name) DO NOTHING",
                        {name, password_hash})
                   .affected() == 1;
    }

    bool remove_account(const std::string& name) override {
        // False when no account has that name.
        return db_.exec("DELETE FROM accounts WHERE name = $1", {name}).affected() == 1;
    }

    std::optional<std::string> account_password_hash(const std::string& name) override {
        const pg::Result row = db_.exec("SELECT password_hash FROM accounts WHERE name = $1", {name});
        // nullopt for an unknown name.
        if (row.rows() == 0) return std::nullopt;
        return std::string(row.text(0, 0));
    }

    const CodeKey& code_key() const override { return key_; }
    // The location comes from where(), so it never shows the password.
    std::string location() const override { return db_.where(); }

    // A running batch whose lock nobody holds lost its program; what it registered stays.
    // The batches found are locked until the end, so two programs never mend one twice.
    std::vector<std::int64_t> recover_dead_batches() override {
        // The transaction-level advisory locks and the FOR UPDATE row locks all last until this
        // COMMIT or the rollback.
        db_.exec("BEGIN");
        try {
            // The try-lock fails for a batch whose session lock another session still holds, so
            // live runs are skipped without waiting.
            const pg::Result dead = db_.exec(
                "SELECT number, claimed, file_path, host, owns_file FROM batches"
                " WHERE outcome = 'running'"
                " AND pg_try_advisory_xact_lock($1::integer, number::integer) FOR UPDATE",
                {batch_lock_space});
            std::vector<std::int64_t> marked;
            for (int r = 0; r < dead.rows(); ++r) {
                // The lines a dead run left are worked out from its claimed count and its file;
                // owns_file arrives as the boolean's text, "t" for true.
                const std::int64_t lines =
                    dead_batch_lines({.claimed = dead.integer(r, 1),
                                      .file_path = std::string(dead.text(r, 2)),
                                      .host = std::string(dead.text(r, 3)),
                                      .owns_file = dead.text(r, 4) == "t"});
                db_.exec(
                    "UPDATE batches SET outcome = 'interrupted', lines = $2, ended_at = $3"
                    " WHERE number = $1",
                    {std::string(dead.text(r, 0)), number_text(lines), platform::iso_local_time()});
                marked.push_back(dead.integer(r, 0));
            }
            db_.exec("COMMIT");
            return marked;
        } catch (...) {
            // On failure no batch is marked, and every lock taken here is given back.
            db_.roll_back();
            throw;
        }
    }

    // Counting a check updates codes and adds to check_log; a standby or a role without
    // those rights can only read.
    bool writable() override {
        // All four conditions must hold: a read-write primary where this role may update codes and
        // insert into check_log.
        return db_.exec(
                      "SELECT NOT pg_is_in_recovery()"
                      " AND current_setting('transaction_read_only') = 'off'"
                      " AND has_table_privilege('codes', 'UPDATE')"
                      " AND has_table_privilege('check_log', 'INSERT')")
                   .text(0, 0) == "t";
    }

  private:
    // Made at the first claim, so a program that only reads needs no right to make tables.
    void make_claim_table() {
        // Only the first claim hands the statement to the connection; later claims skip it.
        if (claim_table_made_) return;
        // IF NOT EXISTS lets the statement run again after each reconnection; ON COMMIT DELETE
        // ROWS empties the table at each commit, so every block starts from an empty table.
        db_.on_connect(
            "CREATE TEMPORARY TABLE IF NOT EXISTS claim_block (hash bigint NOT NULL, "
            "line bigint NOT NULL, position bigint NOT NULL) ON COMMIT DELETE ROWS");
        claim_table_made_ = true;
    }

    void release_lock(std::int64_t batch) {
        // Uses the same two keys as begin_batch, so it unlocks exactly that batch's lock.
        db_.exec("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                 {batch_lock_space, number_text(batch)});
    }

    // Positions of the codes the insert did not take: already registered, or repeated in
    // the block itself.
    static std::vector<std::size_t> refused(std::span<const ClaimedCode> codes,
                                            const pg::Result& inserted) {
        // Counts each inserted (hash, line) pair. Say the same hash and line sit at positions 0
        // and 1 but only one row was inserted: position 0 uses up the count and position 1 is
        // refused.
        std::map<std::pair<std::int64_t, std::int64_t>, int> taken;
        for (int r = 0; r < inserted.rows(); ++r) {
            ++taken[{inserted.integer(r, 0), inserted.integer(r, 1)}];
        }
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // The hash is cast to signed to match integer(), which read it from the signed bigint.
            auto found = taken.find({static_cast<std::int64_t>(codes[i].hash), codes[i].line});
            if (found != taken.end() && found->second > 0) {
                --found->second;
            } else {
                positions.push_back(i);
            }
        }
        return positions;
    }

    std::unique_ptr<pg::Connection> db_owner_;
    pg::Connection& db_;
    CodeKey key_;
    bool claim_table_made_ = false;
};

}  // namespace

std::unique_ptr<Register> open_postgres_register(const std::string& url,
                                                 const std::string& key_path, OpenMode mode) {
    // Refused before any connection is made.
    if (key_path.empty()) {
        throw RegisterError(
            RegisterError::Kind::Key,
            "register " + pg::url_without_password(url) +
                ": a PostgreSQL register needs its key file named (--register-key FILE)");
    }
    auto db = std::make_unique<pg::Connection>(url);
    // The key may be absent here; a new register makes one, and an existing one refuses its
    // absence in check_key.
    std::optional<CodeKey> key = read_key_file(key_path);
    // The version is read first: only a writer's open changes the schema, so a role without
    // the right to make tables can read and count checks in a current register.
    const int version = pg::schema_version(*db);
    const std::string init =
        "marvanel register init --register " + db->where() + " --register-key " + key_path;
    // A newer schema is refused whatever the mode, before anything is written.
    if (version > pg::latest_schema_version()) {
        refuse(*db, RegisterError::Kind::Version,
               "made by a newer version of the program (schema " + std::to_string(version) + ")");
    }
    // An existing-only open never makes a register.
    if (mode == OpenMode::Existing && version == 0) {
        refuse(*db, RegisterError::Kind::Absent,
               "no register in this database (its tables are missing); make one with: " + init);
    }
    if (mode == OpenMode::Existing && version < pg::latest_schema_version()) {
        refuse(*db, RegisterError::Kind::Version,
               "made by an older version of the program (schema " + std::to_string(version) +
                   "); bring it up to date with: " + init);
    }
    if (version == 0) {
        // A new register uses the key file already there; only when there is none is a key file
        // made.
        if (!key) key = create_key_file(key_path);
    } else {
        // The key must match an existing register before any migration writes to it.
        check_key(*db, key, key_path);
    }
    if (version < pg::latest_schema_version()) {
        // If another program made the register meanwhile, migrate sees version > 0 and skips
        // inserting its own key_check, so the second check compares this key against the other
        // program's key.
        pg::migrate(*db, key->check_value());
        // Made by another program meanwhile: its key check decides.
        check_key(*db, key, key_path);
    }
    // On every path that reaches this line the key holds a value, so dereferencing it is defined.
    auto store = std::make_unique<PostgresRegister>(std::move(db), std::move(*key));
    // The statements are prepared only now, after migration, because they name the register's
    // tables and the server checks those names when it prepares them.
    store->prepare();
    return store;
}

}  // namespace marvanel::registry
