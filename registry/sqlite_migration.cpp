// SPDX-License-Identifier: MIT
#include "registry/sqlite_migration.h"

#include "registry/checks_file.h"
#include "registry/client_network.h"
#include "registry/run_blocks.h"
#include "registry/run_merge.h"
#include "registry/sqlite_schema.h"

namespace marvanel::registry {
namespace {

// The version whose codes table holds one row per code; only a file at this version is migrated.
constexpr int rows_version = 2;

// The checks file is brought to its latest tables first, emptied, as its rows are all
// replaced; addresses are kept only as their networks.
void copy_checks(Database& codes, Database& checks) {
    // Both tables are emptied first, so a migration run again after a kill starts from nothing.
    checks.exec("DELETE FROM code_checks; DELETE FROM check_log;");
    // Every batch the callback gives is 0; the copied log rows take their batch from the join
    // below.
    upgrade_checks_tables(checks, [](std::uint64_t) { return std::int64_t{0}; });
    Statement counted(codes,
                      "SELECT hash, checks, first_checked_at, last_checked_at, first_checked_from "
                      "FROM codes WHERE checks > 0");
    Statement insert(checks,
                     "INSERT INTO code_checks (hash, checks, first_checked_at, last_checked_at, "
                     "first_checked_network) VALUES (?1, ?2, ?3, ?4, ?5)");
    while (counted.step()) {
        insert.bind(1, counted.column_int(0)).bind(2, counted.column_int(1));
        // Columns 2 to 4 go to parameters 3 to 5; column 4, an address, is stored as its network,
        // and NULLs stay NULL.
        for (int column = 2; column < 5; ++column) {
            if (counted.column_null(column)) {
                insert.bind_null(column + 1);
            } else {
                const std::string text = counted.column_text(column);
                insert.bind(column + 1, column == 4 ? network_of(text) : text);
            }
        }
        insert.run();
    }
    Statement logged(codes,
                     "SELECT l.id, l.at, l.client_address, l.user_agent, l.result, l.code_hash, "
                     "CASE WHEN l.result = 'unknown' THEN 0 ELSE coalesce(c.batch, 0) END "
                     "FROM check_log AS l LEFT JOIN codes AS c ON c.hash = l.code_hash "
                     "ORDER BY l.id");
    Statement log(checks,
                  "INSERT INTO check_log (id, at, client_network, user_agent, result, code_hash, "
                  "batch) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    while (logged.step()) {
        log.bind(1, logged.column_int(0)).bind(2, logged.column_text(1));
        log.bind(3, network_of(logged.column_text(2))).bind(4, logged.column_text(3));
        log.bind(5, logged.column_text(4)).bind(6, logged.column_int(5));
        log.bind(7, logged.column_int(6));
        log.run();
    }
}

// The rows in unsigned hash order: SQLite orders the stored (signed) values, so the
// non-negative ones come first.
void rows_into_run(Database& codes) {
    const std::int64_t rows = codes.query_int("SELECT count(*) FROM codes");
    // An empty codes table writes no run; otherwise the count picks the run's level, as if merges
    // had made it.
    if (rows == 0) return;
    RunWriter writer(codes, level_for(rows));
    // E.g. hash 2^63 is stored as -2^63: SQLite puts it first, but in unsigned order it comes
    // after every non-negative one.
    for (const char* half : {"SELECT hash, batch, line FROM codes WHERE hash >= 0 ORDER BY hash",
                             "SELECT hash, batch, line FROM codes WHERE hash < 0 ORDER BY hash"}) {
        Statement select(codes, half);
        while (select.step()) {
            writer.add(static_cast<std::uint64_t>(select.column_int(0)),
                       place_of(select.column_int(1), select.column_int(2)));
        }
    }
    writer.finish();
}

}  // namespace

void migrate_to_runs(Database& codes, Database& checks) {
    // The codes file's write lock first: no other program changes the rows meanwhile.
    Transaction transaction(codes);
    // Another program may have brought the file up while this one waited; the transaction then
    // rolls back unchanged.
    if (codes.query_int("PRAGMA user_version") != rows_version) return;
    {
        Transaction checks_transaction(checks);
        // The checks file commits before the codes file does.
        copy_checks(codes, checks);
        checks_transaction.commit();
    }
    // The SQL part of the step from version 2, run before the rows are copied into a run.
    codes.exec(sqlite_migrations[rows_version]);
    rows_into_run(codes);
    // The old tables go only after their rows are copied, within the same transaction.
    codes.exec("DROP TABLE codes; DROP TABLE check_log;");
    codes.exec("PRAGMA user_version = " + std::to_string(rows_version + 1));
    transaction.commit();
}

}  // namespace marvanel::registry
