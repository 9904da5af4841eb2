// SPDX-License-Identifier: MIT
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvanel::registry::pg {

/// One result of a statement; owns the libpq result.
class Result {
  public:
    explicit Result(PGresult* result) : result_(result, &PQclear) {}

    /// Rows in the result.
    int rows() const { return PQntuples(result_.get()); }
    /// Whether the field is SQL NULL.
    bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    /// The field as text; empty for NULL.
    std::string_view text(int row, int column) const;
    /// The field as a 64-bit integer.
    std::int64_t integer(int row, int column) const;
    /// Rows touched by an UPDATE, INSERT or DELETE.
    std::int64_t affected() const;

  private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

/// A statement parameter in text form; none is SQL NULL.
using Param = std::optional<std::string>;

/// One connection to a PostgreSQL server. Statements take their values as parameters only.
/// A broken connection is reset at the next statement, and the prepared statements and
/// session setup are made again. Connecting gives up after connect_timeout (10 s unless the
/// URL says otherwise) and TCP keepalives find a vanished server. When the session has a
/// statement_timeout, a statement also waits on this side no longer than that and half a
/// second more, since a stopped server never enforces its own limit; the connection is then
/// reset at the next statement.
class Connection {
  public:
    /// Connects; throws RegisterError naming the server (never its password) on failure.
    explicit Connection(const std::string& url);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Where the register is, for messages: the URL without its password.
    const std::string& where() const { return where_; }

    /// Runs a statement without parameters; throws RegisterError unless it succeeded.
    Result exec(const char* sql);
    /// Runs a statement with text parameters.
    Result exec(const char* sql, const std::vector<Param>& params);
    /// Runs a statement prepared with prepare().
    Result exec_prepared(const char* name, const std::vector<Param>& params);
    /// Prepares a statement by name on this and every later connection of this object.
    void prepare(const char* name, const char* sql);
    /// Sends rows in COPY text form to a COPY … FROM STDIN statement.
    void copy_in(const char* sql, std::string_view rows);
    /// Statements to run after every (re)connection, such as temporary tables.
    void on_connect(const char* sql);

    /// Ends a transaction that an error left open; never throws.
    void roll_back() noexcept;

  private:
    void ensure_open();
    void set_up();
    PGresult* await(int sent);
    Result check(PGresult* result, const char* what);
    [[noreturn]] void fail(const std::string& what, const PGresult* result = nullptr);

    PGconn* conn_ = nullptr;
    std::string where_;
    std::vector<std::pair<std::string, std::string>> prepared_;
    std::vector<std::string> setup_;
    int wait_ms_ = 0;      // 0: statements wait as long as the server takes
    bool broken_ = false;  // a statement was given up: the server may still be busy with it
};

/// The URL with the options a service's check needs where the URL does not set them: a
/// 2 s connect_timeout and a statement_timeout of `statement_ms`.
std::string with_check_limits(const std::string& url, int statement_ms);

/// The URL as "postgresql://user@host:port/database", for messages: never the password,
/// nor any other option.
std::string url_without_password(const std::string& url);

/// Whether a register location names a PostgreSQL server rather than a file.
bool is_postgres_url(std::string_view location);

}  // namespace marvanel::registry::pg
