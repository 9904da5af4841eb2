// SPDX-License-Identifier: MIT
#include "registry/postgres_schema.h"

#include <string>

#include "registry/postgres_connection.h"
#include "registry/postgres_migrations.h"
#include "registry/register.h"

namespace marvanel::registry::pg {

namespace {

// Any constant shared by every program that migrates; it names the lock, nothing more.
constexpr const char* lock_key = "7310580451063296257";

}  // namespace

// The latest version is the number of migration steps, and entry i takes a schema from version i
// to i+1; with three entries the latest version is 3.
int latest_schema_version() {
    return static_cast<int>(migration_sql.size());
}

int schema_version(Connection& connection) {
    // to_regclass gives NULL when no table of that name is visible, so a database without
    // schema_version reads as version 0 and nothing is created; libpq renders the boolean as "t"
    // or "f".
    if (connection.exec("SELECT to_regclass('schema_version') IS NULL").text(0, 0) == "t") return 0;
    const Result current = connection.exec("SELECT max(version) FROM schema_version");
    // max() over an empty table is NULL, which also counts as version 0.
    return current.is_null(0, 0) ? 0 : static_cast<int>(current.integer(0, 0));
}

void migrate(Connection& connection, const std::string& key_check) {
    connection.exec("BEGIN");
    try {
        // The lock lasts until COMMIT or rollback, so a second program waits here and then reads
        // the version the first one wrote.
        connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", {lock_key});
        connection.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        const Result current = connection.exec("SELECT max(version) FROM schema_version");
        const int version = current.is_null(0, 0) ? 0 : static_cast<int>(current.integer(0, 0));
        if (version > latest_schema_version()) {
            throw RegisterError(RegisterError::Kind::Version,
                                "register " + connection.where() +
                                    ": made by a newer version of the program (schema " +
                                    std::to_string(version) + ")");
        }
        // Runs only the missing steps: from version 2 with latest 4, entries 2 and 3 run.
        for (int step = version; step < latest_schema_version(); ++step) {
            connection.exec(std::string(migration_sql[static_cast<std::size_t>(step)]).c_str());
        }
        // Only a register made from nothing gets a key_check; an older one keeps its own.
        if (version == 0) {
            connection.exec("INSERT INTO register_facts (name, value) VALUES ('key_check', $1)",
                            {key_check});
        }
        if (version < latest_schema_version()) {
            // The table holds a single row, replaced rather than appended.
            connection.exec("DELETE FROM schema_version");
            connection.exec("INSERT INTO schema_version (version) VALUES ($1::integer)",
                            {std::to_string(latest_schema_version())});
        }
        connection.exec("COMMIT");
    } catch (...) {
        // Any failure, the newer-version refusal included, undoes every step before the error is
        // rethrown.
        connection.roll_back();
        throw;
    }
}

}  // namespace marvanel::registry::pg
