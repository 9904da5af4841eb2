// SPDX-License-Identifier: MIT
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace marvanel::registry {

/// The failure kind of an SQLite result code, primary or extended: busy and locked are busy,
/// corrupt and not-a-database corrupt, read-only, permission and authorization denied, the
/// rest io.
platform::FailureKind sqlite_failure_kind(int code);

/// One SQLite connection; every failure throws RegisterError naming the file and reason.
class Database {
  public:
    /// Opens the file with sqlite3_open_v2's flags.
    Database(std::string path, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }

    /// Runs statements that return no rows.
    void exec(std::string_view sql);
    /// The first column of the first row of a one-value query, as an integer.
    std::int64_t query_int(std::string_view sql);
    /// Throws RegisterError: "register <path>: <what>: <SQLite's reason>".
    [[noreturn]] void fail(std::string_view what) const;
    /// The same for the result code `code`, which a call returned.
    [[noreturn]] void fail(std::string_view what, int code) const;

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

/// A prepared statement, reset for its next use after each run. A bind that fails throws
/// RegisterError.
class Statement {
  public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind_null(int index);
    Statement& bind_blob(int index, std::span<const unsigned char> bytes);

    /// Steps once; true when a row is there to read.
    bool step();
    /// Steps to the end, for statements that return no rows.
    void run();
    /// Clears the bindings' results so the statement can run again. Throws RegisterError
    /// when ending the statement failed, e.g. committing its own transaction.
    void reset();

    std::int64_t column_int(int column) const;
    std::string column_text(int column) const;
    bool column_null(int column) const;
    /// The column's bytes, valid until the next step or reset.
    std::span<const unsigned char> column_blob(int column) const;

  private:
    Statement& checked_bind(int status);

    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

/// BEGIN IMMEDIATE on construction; rolled back unless commit() is reached.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Database& db_;
    bool open_ = true;
};

/// BEGIN (a read snapshot until the first write); rolled back unless commit() is reached.
class ReadTransaction {
  public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    void commit();

  private:
    Database& db_;
    bool open_ = true;
};

}  // namespace marvanel::registry
