// SPDX-License-Identifier: MIT
#include "registry/sqlite_db.h"

#include <gtest/gtest.h>

#include <string>

#include "registry/register.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using Kind = RegisterError::Kind;

TEST(SqliteFailureKind, PrimaryAndExtendedCodes) {
    const struct {
        int code;
        Kind kind;
    } cases[] = {
        {SQLITE_BUSY, Kind::Busy},
        {SQLITE_BUSY_SNAPSHOT, Kind::Busy},
        {SQLITE_LOCKED_SHAREDCACHE, Kind::Busy},
        {SQLITE_CORRUPT, Kind::Corrupt},
        {SQLITE_CORRUPT_INDEX, Kind::Corrupt},
        {SQLITE_NOTADB, Kind::Corrupt},
        {SQLITE_READONLY_DBMOVED, Kind::Denied},
        {SQLITE_PERM, Kind::Denied},
        {SQLITE_AUTH, Kind::Denied},
        {SQLITE_IOERR_WRITE, Kind::Io},
        {SQLITE_FULL, Kind::Io},
        {SQLITE_TOOBIG, Kind::Io},
        {SQLITE_RANGE, Kind::Io},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlite_failure_kind(c.code), c.kind) << sqlite3_errstr(c.code);
    }
}

// A failed bind would otherwise run the statement with the value left out: NULL or the last
// run's value.
TEST(SqliteStatement, FailedBindThrows) {
    testing::TempDir dir;
    Database db(dir / "t.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("CREATE TABLE t (v TEXT)");
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 100);
    Statement insert(db, "INSERT INTO t (v) VALUES (?1)");
    const struct {
        const char* name;
        int index;
        std::string value;
        const char* reason;
    } cases[] = {
        {"no such parameter", 2, "short", "column index out of range"},
        {"longer than the limit", 1, std::string(200, 'x'), "string or blob too big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            insert.bind(c.index, c.value);
            ADD_FAILURE() << "bound";
        } catch (const RegisterError& error) {
            EXPECT_EQ(error.kind(), Kind::Io);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(db.query_int("SELECT count(*) FROM t"), 0);
}

// A statement that returned its row is done only when it is reset, and in autocommit the
// reset commits: a commit that fails must not pass for a row written.
TEST(SqliteStatement, FailedResetThrows) {
    testing::TempDir dir;
    Database db(dir / "t.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA foreign_keys = ON");
    db.exec(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER"
        " REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    Statement insert(db, "INSERT INTO child (parent) VALUES (?1) RETURNING id");
    ASSERT_TRUE(insert.bind(1, std::int64_t{7}).step());
    try {
        insert.reset();
        ADD_FAILURE() << "reset";
    } catch (const RegisterError& error) {
        EXPECT_NE(std::string(error.what()).find("FOREIGN KEY"), std::string::npos) << error.what();
    }
    EXPECT_EQ(db.query_int("SELECT count(*) FROM child"), 0);
    // The statement is usable again once its failure is told.
    db.exec("INSERT INTO parent (id) VALUES (7)");
    ASSERT_TRUE(insert.bind(1, std::int64_t{7}).step());
    EXPECT_NO_THROW(insert.reset());
    EXPECT_EQ(db.query_int("SELECT count(*) FROM child"), 1);
}

}  // namespace
}  // namespace marvanel::registry
