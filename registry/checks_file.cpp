// SPDX-License-Identifier: MIT
#include "registry/checks_file.h"

#include <sys/stat.h>

#include <optional>

#include "platform/folder_lock.h"
#include "registry/client_network.h"
#include "registry/register.h"
#include "registry/sqlite_schema.h"

namespace marvanel::registry {
namespace {

// There is one migration per version step: entry i brings a file from version i to version i + 1.
static_assert(sqlite_checks_migrations.size() == checks_file_version);

// The version whose log held full client addresses and no batches.
constexpr int address_version = 1;
// Checks wait only for other checks, each a few statements long.
constexpr int busy_timeout_ms = 60'000;
// A check is answered after its commit; NORMAL in WAL mode keeps every commit through a
// killed process, which is what an answered check needs.
constexpr std::string_view connection_setup =
    "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 16777216;";

// A file of zero size counts as missing, so a file left empty while it was being made gets made
// again.
bool non_empty_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

[[noreturn]] void refuse(RegisterError::Kind kind, const std::string& path,
                         const std::string& why) {
    throw RegisterError(kind, "register " + path + ": " + why);
}

void make_tables(Database& db, const CodeKey& key) {
    Transaction transaction(db);
    // The version is read again inside the transaction, because another program may have made the
    // tables after open_checks_file read it.
    if (db.query_int("PRAGMA user_version") != 0) return;  // made by another program meanwhile
    // With user_version at 0, any object already in the schema means the database belongs to
    // something else.
    if (db.query_int("SELECT count(*) FROM sqlite_schema") > 0) {
        refuse(RegisterError::Kind::Corrupt, db.path(), "not a checks file (another program's database)");
    }
    db.exec(sqlite_checks_migrations[0]);
    Statement insert(db, "INSERT INTO register_facts (name, value) VALUES ('key_check', ?1)");
    insert.bind(1, key.check_value());
    insert.run();
    // A file that has just been made stands at version 1, so upgrade_checks_tables still runs step
    // 1 on it, the step that turns addresses into networks.
    db.exec("PRAGMA user_version = " + std::to_string(address_version));
    transaction.commit();
}

// SQL functions for the one step that SQL alone cannot take.
void stored_network(sqlite3_context* context, int, sqlite3_value** values) {
    const unsigned char* text = sqlite3_value_text(values[0]);
    // SQL NULL stays NULL; a text that is no address becomes "" through network_of.
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    const std::string network = network_of(reinterpret_cast<const char*>(text));
    // SQLITE_TRANSIENT makes SQLite copy the text, because network is destroyed when the function
    // returns.
    sqlite3_result_text(context, network.c_str(), static_cast<int>(network.size()),
                        SQLITE_TRANSIENT);
}

void stored_batch(sqlite3_context* context, int, sqlite3_value** values) {
    const auto& batch_of = *static_cast<const BatchOf*>(sqlite3_user_data(context));
    // An exception thrown by batch_of is turned into an SQL error, which fails the running
    // statement instead of unwinding through SQLite's frames.
    try {
        sqlite3_result_int64(context,
                             batch_of(static_cast<std::uint64_t>(sqlite3_value_int64(values[0]))));
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

// The functions live only for the step: nothing else on the connection sees them.
class StepFunctions {
  public:
    StepFunctions(Database& db, const BatchOf& batch_of) : db_(db) {
        add("marvanel_network", &stored_network, nullptr);
        add("marvanel_batch", &stored_batch, const_cast<BatchOf*>(&batch_of));
    }
    ~StepFunctions() {
        // Giving null function pointers removes the function of that name and argument count from
        // the connection.
        for (const char* name : {"marvanel_network", "marvanel_batch"}) {
            sqlite3_create_function_v2(db_.get(), name, 1, SQLITE_UTF8, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
        }
    }
    StepFunctions(const StepFunctions&) = delete;
    StepFunctions& operator=(const StepFunctions&) = delete;

  private:
    void add(const char* name, void (*function)(sqlite3_context*, int, sqlite3_value**),
             void* data) {
        if (sqlite3_create_function_v2(db_.get(), name, 1, SQLITE_UTF8, data, function, nullptr,
                                       nullptr, nullptr) != SQLITE_OK) {
            db_.fail("adding a migration function");
        }
    }
    Database& db_;
};

void networks_and_batches(Database& db, const BatchOf& batch_of) {
    const StepFunctions functions(db, batch_of);
    // The addresses in both tables become networks first. Then every log row whose result is not
    // 'unknown' gets its batch from its code_hash.
    db.exec(
        "UPDATE check_log SET client_network = marvanel_network(client_network);"
        "UPDATE code_checks SET first_checked_network = marvanel_network(first_checked_network)"
        " WHERE first_checked_network IS NOT NULL;"
        "UPDATE check_log SET batch = marvanel_batch(code_hash) WHERE result <> 'unknown';");
}

void check_key(Database& db, const CodeKey& key) {
    const std::int64_t version = db.query_int("PRAGMA user_version");
    // A newer file is refused before the key is checked and before anything is written.
    if (version > checks_file_version) {
        refuse(RegisterError::Kind::Version, db.path(),
               "made by a newer version of the program (checks " + std::to_string(version) + ")");
    }
    Statement check(db, "SELECT value FROM register_facts WHERE name = 'key_check'");
    // A missing key check row is refused in the same way as a value that differs.
    if (!check.step() || check.column_text(0) != key.check_value()) {
        refuse(RegisterError::Kind::Key, db.path(), "belongs to another register (its key check differs)");
    }
}

}  // namespace

std::string checks_file_path(const std::string& codes_path) {
    // For example, "/data/codes.db" gives "/data/checks.db", "/data/north.db" gives
    // "/data/north-checks.db", and "notes" gives "notes-checks.db".
    const std::size_t slash = codes_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : codes_path.substr(0, slash + 1);
    std::string name = codes_path.substr(folder.size());
    if (name.ends_with(".db")) name.resize(name.size() - 3);
    return folder + (name == "codes" ? std::string("checks") : name + "-checks") + ".db";
}

std::unique_ptr<Database> open_checks_file(const std::string& path, const CodeKey& key,
                                           ChecksFile mode) {
    // The folder lock is held only while the file may be made, and it is released before the
    // connection setup.
    std::optional<platform::FolderLock> making;
    if (!non_empty_file(path)) {
        if (mode == ChecksFile::Existing) {
            refuse(RegisterError::Kind::Absent, path,
                   "the register's checks file is missing or empty; restore it from the backup "
                   "with codes.db, or make an empty one with: marvanel register init");
        }
        making.emplace(path);
    }
    auto db = std::make_unique<Database>(
        path, SQLITE_OPEN_READWRITE | (mode == ChecksFile::Make ? SQLITE_OPEN_CREATE : 0));
    sqlite3_busy_timeout(db->get(), busy_timeout_ms);
    std::int64_t version = 0;
    try {
        // A file that SQLite cannot read, such as one that is not a database, is refused as
        // Corrupt.
        version = db->query_int("PRAGMA user_version");
    } catch (const RegisterError& error) {
        refuse(RegisterError::Kind::Corrupt, path, std::string("not a readable checks file (") + error.what() + ")");
    }
    if (version == 0) {
        db->exec("PRAGMA journal_mode = WAL");  // before the first table, as for the codes
        make_tables(*db, key);
    }
    check_key(*db, key);
    // The version is read again because make_tables may have just set it to 1. In Existing mode
    // that version is then refused as older.
    if (mode == ChecksFile::Existing && db->query_int("PRAGMA user_version") < checks_file_version) {
        refuse(RegisterError::Kind::Version, path,
               "made by an older version of the program (checks " + std::to_string(version) +
                   "); bring it up to date with: marvanel register init");
    }
    making.reset();
    // WAL and the connection setup are applied on every open, after the folder lock has been
    // released.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec(connection_setup);
    return db;
}

void upgrade_checks_tables(Database& checks, const BatchOf& batch_of) {
    const auto from = static_cast<int>(checks.query_int("PRAGMA user_version"));
    // For a file at version 1, step 1 runs migration 1 and then networks_and_batches, because step
    // equals address_version; the file ends at version 2.
    for (int step = from; step < checks_file_version; ++step) {
        checks.exec(sqlite_checks_migrations[static_cast<std::size_t>(step)]);
        if (step == address_version) networks_and_batches(checks, batch_of);
    }
    // user_version is written only when at least one step ran.
    if (from < checks_file_version) {
        checks.exec("PRAGMA user_version = " + std::to_string(checks_file_version));
    }
}

void migrate_checks_file(Database& checks, const BatchOf& batch_of) {
    Transaction transaction(checks);
    // A file that is already current is left as it is, without a commit.
    if (checks.query_int("PRAGMA user_version") >= checks_file_version) return;
    upgrade_checks_tables(checks, batch_of);
    transaction.commit();
}

}  // namespace marvanel::registry
