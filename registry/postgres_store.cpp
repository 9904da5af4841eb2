// SPDX-License-Identifier: MIT
#include "registry/postgres_store.h"

#include <map>
#include <utility>

#include "registry/postgres_connection.h"
#include "registry/postgres_schema.h"

namespace marvanel::registry {

namespace {

// A running batch holds a session lock on (batch_lock_space, number) until it finishes, so
// another program can tell a batch whose program is gone from one still being written.
constexpr const char* batch_lock_space = "1296128590";

std::string number_text(std::int64_t number) {
    return std::to_string(number);
}

// The register keeps the hash's 64 bits in a signed bigint.
std::string hash_text(CodeHash hash) {
    return std::to_string(static_cast<std::int64_t>(hash));
}

const char* outcome_text(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running: return "running";
        case Outcome::Complete: return "complete";
        case Outcome::Stopped: return "stopped";
        case Outcome::Failed: return "failed";
        case Outcome::Interrupted: return "interrupted";
    }
    return "failed";
}

Outcome outcome_from(std::string_view text) {
    if (text == "running") return Outcome::Running;
    if (text == "complete") return Outcome::Complete;
    if (text == "stopped") return Outcome::Stopped;
    if (text == "interrupted") return Outcome::Interrupted;
    return Outcome::Failed;
}

const char* state_text(BatchState state) {
    switch (state) {
        case BatchState::Active: return "active";
        case BatchState::Suspended: return "suspended";
        case BatchState::Recalled: return "recalled";
    }
    return "recalled";
}

BatchState state_from(std::string_view text) {
    if (text == "active") return BatchState::Active;
    if (text == "suspended") return BatchState::Suspended;
    return BatchState::Recalled;
}

// Counts the check and logs it in one statement: the row's update is atomic under its lock,
// and the log line is written whether or not the code is registered.
constexpr const char* count_check_sql = R"sql(
WITH hit AS (
    UPDATE codes AS c
       SET checks = c.checks + 1,
           first_checked_at = coalesce(c.first_checked_at, $2),
           first_checked_from = coalesce(c.first_checked_from, $3),
           last_checked_at = $2
      FROM batches AS b
     WHERE c.hash = $1 AND b.number = c.batch
    RETURNING c.checks, c.first_checked_at, c.batch, b.state
), logged AS (
    INSERT INTO check_log (at, client_address, user_agent, result, code_hash)
    SELECT $2, $3, $4,
           coalesce((SELECT CASE state WHEN 'active' THEN 'genuine' ELSE state END FROM hit),
                    'unknown'),
           $1
)
SELECT checks, first_checked_at, batch, state FROM hit
)sql";

class PostgresRegister final : public Register {
  public:
    explicit PostgresRegister(const std::string& url) : db_(url) {}

    void open(std::string_view key_check) {
        pg::migrate(db_);
        check_key(key_check);
        mark_interrupted();
        db_.on_connect(
            "CREATE TEMPORARY TABLE IF NOT EXISTS claim_block (hash bigint NOT NULL, "
            "line bigint NOT NULL) ON COMMIT DELETE ROWS");
        db_.prepare("count_check", count_check_sql);
        db_.prepare("look_up",
                    "SELECT c.batch, c.line, b.state, c.checks, c.first_checked_at "
                    "FROM codes AS c JOIN batches AS b ON b.number = c.batch WHERE c.hash = $1");
    }

    std::int64_t begin_batch(const NewBatch& batch) override {
        const pg::Result row = db_.exec(
            "INSERT INTO batches (started_at, mode, layout, layout_key, quantity, file_path, host,"
            " owner) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING number",
            {batch.started_at, batch.mode, batch.layout, batch.layout_key,
             number_text(batch.quantity), batch.file_path, batch.host,
             "postgres backend " + std::to_string(db_.backend_pid())});
        const std::int64_t number = row.integer(0, 0);
        db_.exec("SELECT pg_advisory_lock($1::integer, $2::integer)",
                 {batch_lock_space, number_text(number)});
        return number;
    }

    std::vector<std::size_t> claim(std::int64_t batch,
                                   std::span<const ClaimedCode> codes) override {
        // Rows go in in hash order, so two writers whose blocks share codes wait for each
        // other in one order and never deadlock.
        std::string rows;
        rows.reserve(codes.size() * 32);
        for (const ClaimedCode& code : codes) {
            rows += hash_text(code.hash);
            rows += '\t';
            rows += number_text(code.line);
            rows += '\n';
        }
        db_.exec("BEGIN");
        try {
            db_.copy_in("COPY claim_block (hash, line) FROM STDIN", rows);
            const pg::Result inserted = db_.exec(
                "INSERT INTO codes (hash, batch, line) SELECT hash, $1, line FROM claim_block "
                "ORDER BY hash ON CONFLICT (hash) DO NOTHING RETURNING hash, line",
                {number_text(batch)});
            db_.exec("UPDATE batches SET claimed = claimed + $2 WHERE number = $1",
                     {number_text(batch), number_text(inserted.rows())});
            db_.exec("COMMIT");
            return refused(codes, inserted);
        } catch (...) {
            db_.roll_back();
            throw;
        }
    }

    void finish_batch(std::int64_t batch, Outcome outcome, std::int64_t lines,
                      const std::string& ended_at) override {
        db_.exec("UPDATE batches SET outcome = $2, lines = $3, ended_at = $4 WHERE number = $1",
                 {number_text(batch), outcome_text(outcome), number_text(lines), ended_at});
        db_.exec("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                 {batch_lock_space, number_text(batch)});
    }

    std::int64_t codes_for_layout(const std::string& layout_key) override {
        return db_.exec("SELECT coalesce(sum(greatest(claimed, lines)), 0) FROM batches"
                        " WHERE layout_key = $1",
                        {layout_key})
            .integer(0, 0);
    }

    std::optional<Lookup> look_up(CodeHash hash) override {
        const pg::Result row = db_.exec_prepared("look_up", {hash_text(hash)});
        if (row.rows() == 0) return std::nullopt;
        return Lookup{.batch = row.integer(0, 0),
                      .line = row.integer(0, 1),
                      .state = state_from(row.text(0, 2)),
                      .checks = row.integer(0, 3),
                      .first_checked_at = std::string(row.text(0, 4))};
    }

    CheckResult count_check(CodeHash hash, const CheckRequest& request) override {
        const pg::Result row = db_.exec_prepared(
            "count_check",
            {hash_text(hash), request.at, request.client_address, request.user_agent});
        CheckResult result;
        if (row.rows() == 0) return result;
        result.checks = row.integer(0, 0);
        result.first_checked_at = std::string(row.text(0, 1));
        result.batch = row.integer(0, 2);
        switch (state_from(row.text(0, 3))) {
            case BatchState::Active: result.status = CheckResult::Status::Genuine; break;
            case BatchState::Suspended: result.status = CheckResult::Status::Suspended; break;
            case BatchState::Recalled: result.status = CheckResult::Status::Recalled; break;
        }
        return result;
    }

    std::vector<Batch> batches() override {
        const pg::Result rows = db_.exec(
            "SELECT number, started_at, ended_at, mode, layout, quantity, lines, outcome, state,"
            " file_path, host FROM batches ORDER BY number");
        std::vector<Batch> all;
        all.reserve(static_cast<std::size_t>(rows.rows()));
        for (int r = 0; r < rows.rows(); ++r) {
            all.push_back(Batch{.number = rows.integer(r, 0),
                                .started_at = std::string(rows.text(r, 1)),
                                .ended_at = std::string(rows.text(r, 2)),
                                .mode = std::string(rows.text(r, 3)),
                                .layout = std::string(rows.text(r, 4)),
                                .quantity = rows.integer(r, 5),
                                .lines = rows.integer(r, 6),
                                .outcome = outcome_from(rows.text(r, 7)),
                                .state = state_from(rows.text(r, 8)),
                                .file_path = std::string(rows.text(r, 9)),
                                .host = std::string(rows.text(r, 10))});
        }
        return all;
    }

    bool set_state(std::int64_t batch, BatchState state) override {
        return db_.exec("UPDATE batches SET state = $2 WHERE number = $1",
                        {number_text(batch), state_text(state)})
                   .affected() == 1;
    }

  private:
    void check_key(std::string_view key_check) {
        const std::string value(key_check);
        db_.exec("INSERT INTO register_facts (name, value) VALUES ('key_check', $1)"
                 " ON CONFLICT DO NOTHING",
                 {value});
        const pg::Result stored =
            db_.exec("SELECT value FROM register_facts WHERE name = 'key_check'");
        if (stored.text(0, 0) != value) {
            throw RegisterError(db_.where() +
                                ": the key file does not belong to this register; nothing was "
                                "written");
        }
    }

    // A running batch whose lock nobody holds lost its program; what it registered stays.
    void mark_interrupted() {
        db_.exec(
            "UPDATE batches AS b SET outcome = 'interrupted',"
            " ended_at = to_char(clock_timestamp() AT TIME ZONE 'UTC',"
            "                    'YYYY-MM-DD\"T\"HH24:MI:SS\"+00:00\"'),"
            " lines = greatest(claimed, lines)"
            " WHERE outcome = 'running'"
            " AND pg_try_advisory_xact_lock($1::integer, number::integer)",
            {batch_lock_space});
    }

    // Positions of the codes the insert did not take: already registered, or repeated in
    // the block itself.
    static std::vector<std::size_t> refused(std::span<const ClaimedCode> codes,
                                            const pg::Result& inserted) {
        std::map<std::pair<std::int64_t, std::int64_t>, int> taken;
        for (int r = 0; r < inserted.rows(); ++r) {
            ++taken[{inserted.integer(r, 0), inserted.integer(r, 1)}];
        }
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            auto found = taken.find({static_cast<std::int64_t>(codes[i].hash), codes[i].line});
            if (found != taken.end() && found->second > 0) {
                --found->second;
            } else {
                positions.push_back(i);
            }
        }
        return positions;
    }

    pg::Connection db_;
};

}  // namespace

std::unique_ptr<Register> open_postgres_register(const std::string& url,
                                                 std::string_view key_check) {
    auto store = std::make_unique<PostgresRegister>(url);
    store->open(key_check);
    return store;
}

}  // namespace marvanel::registry
