// SPDX-License-Identifier: MIT
#include "registry/sqlite_db.h"

#include "registry/register.h"

namespace marvanel::registry {
// Masks to the low byte, the primary code, since the connection reports extended codes:
// SQLITE_BUSY_SNAPSHOT, for one, maps to Busy like plain SQLITE_BUSY.
RegisterError::Kind sqlite_failure_kind(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return RegisterError::Kind::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return RegisterError::Kind::Corrupt;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return RegisterError::Kind::Denied;
        default:
            return RegisterError::Kind::Io;
    }
}

Database::Database(std::string path, int flags) : path_(std::move(path)) {
    // NOMUTEX drops SQLite's per-connection locking, so a Database must not be used by two threads
    // at once.
    const int status = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        // A failed open may still leave a handle holding the reason, else the code's own text is
        // used; the handle is closed here, as a throwing constructor runs no destructor.
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
        sqlite3_close(db_);
        throw RegisterError(sqlite_failure_kind(status),
                            "register " + path_ + ": cannot open: " + reason);
    }
    // Extended codes give errors their detail; the checks on them mask back to the primary code.
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs NUL-terminated text and runs every statement in it, so several can be
    // passed at once.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("cannot update");
    }
}

std::int64_t Database::query_int(std::string_view sql) {
    Statement statement(*this, sql);
    // No row gives 0.
    return statement.step() ? statement.column_int(0) : 0;
}

void Database::fail(std::string_view what) const {
    fail(what, sqlite3_errcode(db_));
}

void Database::fail(std::string_view what, int code) const {
    // The connection's message belongs to its last error, which need not be this one.
    std::string reason = sqlite3_errcode(db_) == code ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    // Busy means the busy timeout ran out while another connection held the lock.
    if ((code & 0xff) == SQLITE_BUSY) reason += " (another program holds it too long)";
    throw RegisterError(sqlite_failure_kind(code),
                        "register " + path_ + ": " + std::string(what) + ": " + reason);
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
    // The view's length is passed, so it need not end in NUL; only its first statement is
    // prepared.
    if (sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
        db.fail("cannot read");
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    return checked_bind(sqlite3_bind_int64(statement_, index, value));
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string can be bound.
    return checked_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind_null(int index) {
    return checked_bind(sqlite3_bind_null(statement_, index));
}

Statement& Statement::bind_blob(int index, std::span<const unsigned char> bytes) {
    // SQLITE_STATIC: the bytes must stay valid until they are rebound or the statement is
    // finalized.
    return checked_bind(
        sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
}

Statement& Statement::checked_bind(int status) {
    if (status != SQLITE_OK) db_.fail("cannot bind a value", status);
    return *this;
}

bool Statement::step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    // sqlite3_reset returns the error again; the message is read before it is cleared.
    try {
        db_.fail(sqlite3_stmt_readonly(statement_) ? "cannot read" : "cannot write", status);
    } catch (...) {
        // The reset leaves the statement ready for its next binds after a failed step.
        sqlite3_reset(statement_);
        throw;
    }
}

void Statement::run() {
    // Any rows are passed over; the reset then reports a failed commit of the statement's own
    // transaction.
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    // Ending a statement may commit its own transaction, and that can fail.
    const int status = sqlite3_reset(statement_);
    if (status != SQLITE_OK) {
        db_.fail(sqlite3_stmt_readonly(statement_) ? "cannot read" : "cannot write", status);
    }
}

std::int64_t Statement::column_int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::column_text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // The length comes from sqlite3_column_bytes, read after the text as SQLite requires, so
    // embedded NULs are kept; NULL gives an empty string.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

bool Statement::column_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::span<const unsigned char> Statement::column_blob(int column) const {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
    // An empty or NULL blob gives a null pointer with size 0.
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout, so writes
    // within the transaction do not meet a lock later.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // A failed commit leaves open_ set, so the work is rolled back here; the result is ignored, as
    // a destructor must not throw.
    if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    // A deferred BEGIN: the snapshot starts at the first read.
    db_.exec("BEGIN");
}

ReadTransaction::~ReadTransaction() {
    if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void ReadTransaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

}  // namespace marvanel::registry
