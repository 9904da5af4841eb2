// SPDX-License-Identifier: MIT
#include "registry/postgres_connection.h"

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>

#include "registry/register.h"

namespace marvanel::registry::pg {
namespace {

// The server's SQLSTATE, as the register's failure kinds; none (a lost or refused
// connection) is the network's failure.
RegisterError::Kind kind_of(std::string_view state) {
    using Kind = RegisterError::Kind;
    struct Row {
        std::string_view prefix;
        Kind kind;
    };
    // Codes are matched as prefixes in table order, and the first match wins; "28" covers every
    // code of that class, such as 28P01.
    static constexpr Row rows[] = {
        {"40001", Kind::Busy},
        {"40P01", Kind::Busy},
        {"55P03", Kind::Busy},
        {"57014", Kind::Busy},
        {"53300", Kind::Busy},
        {"57P03", Kind::Busy},
        {"42501", Kind::Denied},
        {"28", Kind::Denied},
        {"25006", Kind::Denied},
        {"3D000", Kind::Absent},
        {"42P01", Kind::Absent},
        {"3F000", Kind::Absent},
        {"XX001", Kind::Corrupt},
        {"XX002", Kind::Corrupt},
        // A stored value that breaks the register's own rules, such as an unknown state.
        {"23502", Kind::Corrupt},
        {"23514", Kind::Corrupt},
    };
    for (const Row& row : rows) {
        if (state.starts_with(row.prefix)) return row.kind;
    }
    // An empty state matches no row, so a lost connection, or one never made, falls to Io.
    return Kind::Io;
}

}  // namespace

// The view points into the PGresult and is valid only while this Result holds it. libpq gives ""
// for a NULL value.
std::string_view Result::text(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    return {value, static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t Result::integer(int row, int column) const {
    const std::string_view value = text(row, column);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text must be a number: "12x", "" (a NULL) or a value past the int64 range throws
    // Corrupt.
    if (error != std::errc() || end != value.data() + value.size()) {
        throw RegisterError(RegisterError::Kind::Corrupt,
                            "PostgreSQL register: not a number in a result: " + std::string(value));
    }
    return number;
}

std::int64_t Result::affected() const {
    const char* count = PQcmdTuples(result_.get());
    std::int64_t number = 0;
    // Commands that report no count give "", and from_chars then leaves number at 0.
    std::from_chars(count, count + std::char_traits<char>::length(count), number);
    return number;
}

bool is_postgres_url(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// Builds a printable location from the parsed options: user, the first host or hostaddr, port and
// database. The password and all other options are left out, so the text can go into error
// messages.
std::string url_without_password(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        return "postgresql:// (unreadable URL)";
    }
    std::string user, host, port, database;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr) continue;
        const std::string_view keyword = option->keyword;
        if (keyword == "user") {
            user = option->val;
        } else if (keyword == "host" || keyword == "hostaddr") {
            if (host.empty()) host = option->val;
        } else if (keyword == "port") {
            port = option->val;
        } else if (keyword == "dbname") {
            database = option->val;
        }
    }
    PQconninfoFree(options);
    std::string text = "postgresql://";
    if (!user.empty()) text += user + "@";
    text += host;
    if (!port.empty()) text += ":" + port;
    if (!database.empty()) text += "/" + database;
    return text;
}

std::string with_check_limits(const std::string& url, int statement_ms) {
    std::string out = url;
    const auto add = [&](const std::string& key, const std::string& value) {
        if (url.find("?" + key + "=") != std::string::npos ||
            url.find("&" + key + "=") != std::string::npos) {
            return;
        }
        out += (out.find('?') == std::string::npos ? "?" : "&") + key + "=" + value;
    };
    add("connect_timeout", "2");
    add("options", "-c%20statement_timeout%3D" + std::to_string(statement_ms));
    return out;
}

// where_ is set before connecting, so even a failure to connect is reported without the password.
Connection::Connection(const std::string& url) : where_(url_without_password(url)) {
    // Defaults first: what the URL says wins over them.
    const char* const keys[] = {"connect_timeout", "keepalives", "keepalives_idle",
                                "keepalives_interval", "keepalives_count", "dbname", nullptr};
    const char* const values[] = {"10", "1", "30", "10", "3", url.c_str(), nullptr};
    // An expand_dbname of 1 makes libpq read the URL given as dbname as a full connection string.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
        fail("cannot connect");
    }
    set_up();
}

Connection::~Connection() {
    PQfinish(conn_);
}

void Connection::fail(const std::string& what, const PGresult* result) {
    // libpq's error text ends in a newline, which is trimmed here. With no connection object at
    // all, libpq could not allocate one.
    std::string reason = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    throw RegisterError(kind_of(state != nullptr ? state : ""),
                        "register " + where_ + ": " + what + ": " + reason);
}

// Runs on every fresh session, at first and after each reset, because a new session has none of
// the old one's settings or prepared statements. The order is: fixed settings, on_connect
// statements, prepared statements, then the timeout.
void Connection::set_up() {
    // Messages and numbers in a fixed form whatever the server's defaults.
    check(PQexec(conn_, "SET client_encoding = 'UTF8'; SET client_min_messages = warning"),
          "setting up the session");
    for (const std::string& sql : setup_) {
        check(PQexec(conn_, sql.c_str()), "setting up the session");
    }
    for (const auto& [name, sql] : prepared_) {
        check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), "preparing a statement");
    }
    const Result limit(check(PQexec(conn_, "SELECT setting FROM pg_settings "
                                           "WHERE name = 'statement_timeout'"),
                             "setting up the session"));
    // The server's statement_timeout, in milliseconds, sets how long await waits: 5000 gives 5500,
    // so the server's own timeout error normally arrives first. 0 means no client limit, and
    // statements are then sent blocking. The cap of 2^30 keeps the sum within an int.
    const std::int64_t statement_ms = limit.rows() == 1 ? limit.integer(0, 0) : 0;
    wait_ms_ = statement_ms > 0 ? static_cast<int>(std::min<std::int64_t>(statement_ms, 1 << 30)) + 500 : 0;
}

PGresult* Connection::await(int sent) {
    // A send that failed gives no result; check then throws with the connection's error message.
    if (sent != 1) return nullptr;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms_);
    while (PQisBusy(conn_) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now()).count();
        pollfd socket{PQsocket(conn_), POLLIN, 0};
        // The time left is recomputed on each pass, so a poll cut short by a signal retries with
        // what remains rather than the whole wait.
        const int ready = left > 0 ? poll(&socket, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            // The statement may still be running on the server. broken_ makes the next ensure_open
            // reset the connection instead of reusing it, and makes roll_back skip it.
            broken_ = true;
            throw RegisterError(RegisterError::Kind::Busy, "register " + where_ + ": no answer within " +
                                std::to_string(wait_ms_) + " ms");
        }
        if (PQconsumeInput(conn_) == 0) break;  // the error is in the result
    }
    // As PQexec: the first failed result, else the last.
    PGresult* kept = nullptr;
    // Results are read until none are left, so the connection is ready for the next command; extra
    // results are freed.
    while (PGresult* next = PQgetResult(conn_)) {
        const ExecStatusType status = PQresultStatus(kept);
        if (kept != nullptr && (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE)) {
            PQclear(next);
            continue;
        }
        PQclear(kept);
        kept = next;
    }
    return kept;
}

void Connection::ensure_open() {
    if (PQstatus(conn_) == CONNECTION_OK && !broken_) return;
    broken_ = false;
    // PQreset reconnects with the same parameters, and set_up then replays the session's
    // statements.
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) fail("connection lost");
    set_up();
}

Result Connection::check(PGresult* raw, const char* what) {
    // Wrapping the result first means it is freed even when fail throws.
    Result result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    // PGRES_COPY_IN is accepted for the statement that starts copy_in.
    if (raw == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
                           status != PGRES_COPY_IN)) {
        fail(what, raw);
    }
    return result;
}

namespace {

struct ParamArray {
    std::vector<const char*> values;
    explicit ParamArray(const std::vector<Param>& params) {
        values.reserve(params.size());
        // These are pointers into the params' own strings, valid only while params lives. An empty
        // Param goes as a null pointer, which libpq sends as SQL NULL.
        for (const Param& param : params) values.push_back(param ? param->c_str() : nullptr);
    }
};

}  // namespace

Result Connection::exec(const char* sql) {
    ensure_open();
    // With a limit, the statement is sent without blocking and awaited against a deadline; without
    // one, PQexec blocks until the server answers.
    if (wait_ms_ > 0) return check(await(PQsendQuery(conn_, sql)), "a statement failed");
    return check(PQexec(conn_, sql), "a statement failed");
}

Result Connection::exec(const char* sql, const std::vector<Param>& params) {
    ensure_open();
    const ParamArray array(params);
    const int count = static_cast<int>(array.values.size());
    if (wait_ms_ > 0) {
        // Parameters go as text with their types left to the server, and results come back as
        // text.
        return check(await(PQsendQueryParams(conn_, sql, count, nullptr, array.values.data(),
                                             nullptr, nullptr, 0)),
                     "a statement failed");
    }
    return check(PQexecParams(conn_, sql, count, nullptr, array.values.data(), nullptr, nullptr, 0),
                 "a statement failed");
}

Result Connection::exec_prepared(const char* name, const std::vector<Param>& params) {
    ensure_open();
    const ParamArray array(params);
    const int count = static_cast<int>(array.values.size());
    if (wait_ms_ > 0) {
        return check(await(PQsendQueryPrepared(conn_, name, count, array.values.data(), nullptr,
                                               nullptr, 0)),
                     "a statement failed");
    }
    return check(PQexecPrepared(conn_, name, count, array.values.data(), nullptr, nullptr, 0),
                 "a statement failed");
}

void Connection::prepare(const char* name, const char* sql) {
    ensure_open();
    check(PQprepare(conn_, name, sql, 0, nullptr), "preparing a statement");
    // Recorded only after the server accepted it, so set_up prepares it again on each new session.
    prepared_.emplace_back(name, sql);
}

void Connection::on_connect(const char* sql) {
    ensure_open();
    check(PQexec(conn_, sql), "setting up the session");
    // Kept like prepared statements: set_up replays it after every reset.
    setup_.emplace_back(sql);
}

void Connection::copy_in(const char* sql, std::string_view rows) {
    ensure_open();
    check(PQexec(conn_, sql), "starting a COPY");
    // Sent in pieces of 1 MiB so each size fits the int libpq takes: 2.5 MiB goes as 1 MiB, 1 MiB
    // and 0.5 MiB. Empty rows send nothing and just end the COPY.
    constexpr std::size_t chunk = 1 << 20;
    for (std::size_t at = 0; at < rows.size(); at += chunk) {
        const std::size_t size = std::min(chunk, rows.size() - at);
        if (PQputCopyData(conn_, rows.data() + at, static_cast<int>(size)) != 1) {
            fail("sending COPY data");
        }
    }
    if (PQputCopyEnd(conn_, nullptr) != 1) fail("ending a COPY");
    // The COPY's own result, then nothing more.
    check(PQgetResult(conn_), "a COPY failed");
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
}

void Connection::roll_back() noexcept {
    // A connection with a statement given up on is reset instead, which ends its transaction.
    if (PQstatus(conn_) != CONNECTION_OK || broken_) return;
    // Outside a transaction there is nothing to roll back. The ROLLBACK's result, failure
    // included, is discarded so this never throws.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
}

}  // namespace marvanel::registry::pg
