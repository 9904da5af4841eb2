// SPDX-License-Identifier: MIT
#include "serve/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"
#include "serve/client_address.h"
#include "serve/work_queue.h"

namespace marvanel::serve {

namespace {

using Clock = std::chrono::steady_clock;

// One request from its headers to its answer.
struct Exchange {
    // Holds one request until it is answered; begin allocates it and request_done deletes it.
    HttpRequest request;
    ConnectionTable::Id connection = 0;
    // Set when the request is complete; send logs the time from here to the answer.
    Clock::time_point whole{};
    // Empty until an answer exists. finish uses it to tell a call after a worker's resume from the
    // first end of the body.
    std::optional<HttpResponse> response;
    // Set once the body passes max_body. Later chunks are then read and dropped.
    bool too_large = false;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string printed_address(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) return {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    // Falls back to the raw printed text when normal_address returns empty. A family other than
    // IPv4 or IPv6 gives an empty string.
    const std::string normal = normal_address(text);
    return normal.empty() ? std::string(text) : normal;
}

std::string peer_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info != nullptr ? printed_address(info->client_addr) : std::string();
}

ConnectionTable::Id id_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    // The socket context holds the ConnectionTable id that connection_event stored there. A
    // missing info gives 0.
    return info != nullptr ? reinterpret_cast<std::uintptr_t>(info->socket_context) : 0;
}

// Null keys or values become empty strings, and MHD_YES keeps the library calling for every value.
MHD_Result collect(void* fields, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(fields)->emplace_back(
        key != nullptr ? key : "", value != nullptr ? value : "");
    return MHD_YES;
}

// The URL and the query are left as sent; the service decodes them itself, so a %00 in a
// code is a NUL it can refuse rather than the end of the text.
size_t keep_escaped(void*, MHD_Connection*, char* text) {
    return std::strlen(text);
}

HttpRequest read_request(MHD_Connection* connection, const char* url, const char* method) {
    HttpRequest request;
    request.method = method;
    // The url arrives still escaped through keep_escaped, so this is its only decoding.
    request.path = percent_decode(url);
    request.peer = peer_of(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collect, &request.headers);
    // Header names are lowered here, which is why lookups elsewhere use small letters.
    for (auto& field : request.headers) field.first = lower(std::move(field.first));
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collect, &request.query);
    for (auto& [key, value] : request.query) {
        key = percent_decode(key);
        value = percent_decode(value);
    }
    return request;
}

// 400 for framing a proxy may read otherwise: two different lengths, or a length beside
// a transfer coding. 413 for a declared length over the limit. 0 when the framing is sound.
int framing_refusal(const HttpRequest& request, std::size_t max_body) {
    // Every Content-Length line is gathered, since a repeated header with differing values must be
    // caught.
    std::vector<std::string> lengths;
    for (const auto& [name, value] : request.headers) {
        if (name == "content-length") lengths.push_back(value);
    }
    // No length is fine here: the body limit is then enforced chunk by chunk in on_access.
    if (lengths.empty()) return 0;
    if (std::any_of(lengths.begin(), lengths.end(), [&](const auto& v) { return v != lengths[0]; }) ||
        request.has_header("transfer-encoding")) {
        return 400;
    }
    const std::string& length = lengths[0];
    // Only plain digits pass, so "+5", " 5" or an empty value get 400.
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) return 400;
    // The size check runs first, so stoul never sees more than 9 digits. With max_body 65536,
    // "70000" gets 413.
    return length.size() > 9 || std::stoul(length) > max_body ? 413 : 0;
}

}  // namespace

// Owns the library daemon and everything its callbacks reach through the void* they are given.
struct HttpServer::Impl {
    HttpLimits limits;
    HttpHandlers handlers;
    ConnectionTable table;
    platform::UniqueFd listener;
    bool v6 = false;
    MHD_Daemon* daemon = nullptr;
    // Created in start and destroyed in wind_down, which runs or expires whatever is still queued.
    std::unique_ptr<WorkQueue> work;
    std::mutex mutex;
    std::condition_variable changed;  // an exchange ended
    std::condition_variable stop_asked;
    bool stopping = false;
    // Read by accept_policy from the library's threads, hence atomic.
    std::atomic<bool> refusing{false};  // winding down: new connections are closed at once
    // Counts live Exchange objects; wind_down waits on it to reach 0.
    std::atomic<std::size_t> exchanges{0};

    Impl(HttpLimits l, HttpHandlers h)
        : limits(std::move(l)), handlers(std::move(h)), table(limits.connections) {}

    MHD_Result on_access(MHD_Connection* connection, const char* url, const char* method,
                         const char* upload, size_t* upload_size, void** context);
    MHD_Result begin(MHD_Connection* connection, const char* url, const char* method,
                     void** context);
    MHD_Result finish(MHD_Connection* connection, Exchange& exchange);
    MHD_Result send(MHD_Connection* connection, Exchange& exchange);
    void hand_to_worker(MHD_Connection* connection, Exchange& exchange, Routed routed);
    void cut_overdue_connections();
    bool start();
    void wind_down();
};

MHD_Result HttpServer::Impl::begin(MHD_Connection* connection, const char* url,
                                   const char* method, void** context) {
    // Owned through the library's per-request context until request_done deletes it.
    auto* exchange = new Exchange;
    exchange->request = read_request(connection, url, method);
    exchange->connection = id_of(connection);
    *context = exchange;
    ++exchanges;
    const int refusal = framing_refusal(exchange->request, limits.max_body);
    if (refusal == 0) return MHD_YES;
    // Answered before the body is read, so the connection cannot be used again.
    exchange->whole = Clock::now();
    table.request_complete(exchange->connection);
    exchange->response = handlers.refuse(exchange->request, refusal);
    exchange->response->close = true;
    return send(connection, *exchange);
}

MHD_Result HttpServer::Impl::on_access(MHD_Connection* connection, const char* url,
                                       const char* method, const char* upload,
                                       size_t* upload_size, void** context) {
    // The first call for a request has a null context; later calls bring body chunks or, with a
    // size of 0, the end.
    if (*context == nullptr) return begin(connection, url, method, context);
    Exchange& exchange = *static_cast<Exchange*>(*context);
    if (*upload_size > 0) {
        // Past the limit the rest is read and dropped, never kept.
        if (!exchange.too_large && exchange.request.body.size() + *upload_size > limits.max_body) {
            exchange.too_large = true;
            exchange.request.body.clear();
            exchange.request.body.shrink_to_fit();
        }
        if (!exchange.too_large) exchange.request.body.append(upload, *upload_size);
        *upload_size = 0;
        return MHD_YES;
    }
    return finish(connection, exchange);
}

MHD_Result HttpServer::Impl::finish(MHD_Connection* connection, Exchange& exchange) {
    // After a worker resumes the connection, the library calls again with no upload. The stored
    // answer is then sent.
    if (exchange.response) return send(connection, exchange);  // back from a worker
    exchange.whole = Clock::now();
    table.request_complete(exchange.connection);
    if (exchange.too_large) {
        exchange.response = handlers.refuse(exchange.request, 413);
        exchange.response->close = true;
        return send(connection, exchange);
    }
    // route either answers at once in now or gives later and busy for a worker.
    Routed routed = handlers.route(exchange.request);
    if (routed.now) {
        exchange.response = std::move(routed.now);
        return send(connection, exchange);
    }
    hand_to_worker(connection, exchange, std::move(routed));
    return MHD_YES;
}

void HttpServer::Impl::hand_to_worker(MHD_Connection* connection, Exchange& exchange,
                                      Routed routed) {
    // Suspended before the job is queued, so the library does not call again until answer resumes
    // the connection.
    MHD_suspend_connection(connection);
    // Any exception from the job becomes a 500. Every path ends in a resume, so no connection
    // stays suspended.
    const auto answer = [this, connection, &exchange](const std::function<HttpResponse()>& make) {
        try {
            exchange.response = make();
        } catch (...) {
            exchange.response = handlers.refuse(exchange.request, 500);
        }
        MHD_resume_connection(connection);
    };
    auto busy = routed.busy;
    const bool queued = work->submit(
        {.run = [answer, later = std::move(routed.later)] { answer(later); },
         .expire = [answer, busy] { answer(busy); }});
    // A refused submit answers busy at once on this thread.
    if (!queued) answer(busy);
}

MHD_Result HttpServer::Impl::send(MHD_Connection* connection, Exchange& exchange) {
    HttpResponse& response = *exchange.response;
    MHD_Response* out = MHD_create_response_from_buffer(
        response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (out == nullptr) return MHD_NO;
    for (const auto& [name, value] : response.headers) {
        MHD_add_response_header(out, name.c_str(), value.c_str());
    }
    if (response.close) MHD_add_response_header(out, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), out);
    MHD_destroy_response(out);
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - exchange.whole);
    handlers.log(exchange.request, response, took.count());
    // Records the answer time for the connection table's checks.
    table.answered(exchange.connection, Clock::now());
    return queued;
}

void HttpServer::Impl::cut_overdue_connections() {
    // Shutting the socket down makes the connection's own thread see its end and close it.
    table.cut_overdue(Clock::now(), [](int fd) { ::shutdown(fd, SHUT_RDWR); });
}

namespace {

// No exception may cross into the library's C code: a request that throws (out of memory,
// say) loses its connection, and the service goes on.
MHD_Result access_handler(void* self, MHD_Connection* connection, const char* url,
                          const char* method, const char*, const char* upload,
                          size_t* upload_size, void** context) {
    try {
        return static_cast<HttpServer::Impl*>(self)->on_access(connection, url, method, upload,
                                                               upload_size, context);
    } catch (...) {
        return MHD_NO;
    }
}

// The Exchange is deleted here, and the count is dropped and signalled so wind_down's waits can
// end.
void request_done(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) return;
    delete exchange;
    *context = nullptr;
    auto& impl = *static_cast<HttpServer::Impl*>(self);
    --impl.exchanges;
    impl.changed.notify_all();
}

// The value returned becomes the request's first context. Returning null makes on_access call
// begin.
void* request_line(void* self, const char*, MHD_Connection* connection) noexcept {
    static_cast<HttpServer::Impl*>(self)->table.request_started(id_of(connection), Clock::now());
    return nullptr;
}

void connection_event(void* self, MHD_Connection* connection, void** socket_context,
                      MHD_ConnectionNotificationCode code) {
    auto& table = static_cast<HttpServer::Impl*>(self)->table;
    // On close the stored id lets the table forget the connection.
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        table.closed(reinterpret_cast<std::uintptr_t>(*socket_context));
        return;
    }
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    const int fd = info->connect_fd;
    // Answers are small: no waiting for the client's delayed ACK before the last segment.
    int yes = 1;
    // Keeps ~~small answers from waiting~~
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ConnectionTable::Id id = 0;
    try {
        // opened returns 0 when the address is over its limit; the id is stored as the socket
        // context for id_of.
        id = table.opened(fd, peer_of(connection), Clock::now());
    } catch (...) {
        id = 0;  // no room to note it: refused like a connection over its limit
    }
    *socket_context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    if (id == 0) ::shutdown(fd, SHUT_RDWR);  // over its address's limit: refused at once
}

// While winding down, new connections are refused at accept.
MHD_Result accept_policy(void* self, const sockaddr*, socklen_t) {
    return static_cast<HttpServer::Impl*>(self)->refusing ? MHD_NO : MHD_YES;
}

}  // namespace

bool HttpServer::Impl::start() {
    work = std::make_unique<WorkQueue>(limits.workers, limits.queue, limits.queue_wait);
    // Keep-alive shorter than a second still gives a 1-second library timeout, since 0 would turn
    // it off.
    const unsigned idle_seconds = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(
                                   limits.connections.keep_alive).count()));
    // Suspend and resume are needed by hand_to_worker.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    if (v6) flags |= MHD_USE_IPv6;
    daemon = MHD_start_daemon(
        flags, 0, &accept_policy, this, &access_handler, this,
        MHD_OPTION_LISTEN_SOCKET, listener.get(),
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1U, limits.io_threads),
        MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds,
        MHD_OPTION_CONNECTION_LIMIT, 60000U,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(16 * 1024),
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_UNESCAPE_CALLBACK, &keep_escaped, nullptr,
        MHD_OPTION_URI_LOG_CALLBACK, &request_line, this,
        MHD_OPTION_NOTIFY_COMPLETED, &request_done, this,
        MHD_OPTION_NOTIFY_CONNECTION, &connection_event, this,
        MHD_OPTION_END);
    return daemon != nullptr;
}

void HttpServer::Impl::wind_down() {
    // No new connection. Not MHD_quiesce_daemon: with a pool of epoll threads it can race a
    // thread that took the socket out of its set itself, and then the library aborts.
    refusing = true;
    // The mutex pairs with changed, which request_done signals.
    std::unique_lock lock(mutex);
    // Requests under way get their answers; a client that never ends its request does not
    // hold the stop up for long.
    changed.wait_for(lock, std::chrono::seconds(3), [&] { return exchanges.load() == 0; });
    lock.unlock();
    // Destroying the queue resumes suspended connections, so their exchanges can then end within
    // the second wait.
    work.reset();  // every queued request is answered or expired, so none stays suspended
    lock.lock();
    changed.wait_for(lock, std::chrono::seconds(1), [&] { return exchanges.load() == 0; });
    lock.unlock();
    MHD_stop_daemon(daemon);  // closes the listening socket too
    daemon = nullptr;
    // The daemon already closed the socket, so release keeps UniqueFd from closing that number
    // again.
    listener.release();
}

HttpServer::HttpServer(HttpLimits limits, HttpHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(limits), std::move(handlers))) {}

HttpServer::~HttpServer() {
    // After run, daemon is null, so wind_down never runs twice.
    if (impl_->daemon != nullptr) impl_->wind_down();
}

int HttpServer::bind(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST takes only a literal address, never a name lookup. Only the first result is
    // used.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        error = "cannot listen on " + where + ": not an address";
        return -1;
    }
    platform::UniqueFd fd(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    impl_->v6 = found->ai_family == AF_INET6;
    // SO_REUSEADDR only: a restart may bind at once, but a second service on a port in use
    // fails instead of sharing it.
    int yes = 1;
    const bool bound = fd.valid() &&
                       setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                       ::bind(fd.get(), found->ai_addr, found->ai_addrlen) == 0 &&
                       ::listen(fd.get(), 4096) == 0;
    // errno is saved before freeaddrinfo can change it.
    const int reason = errno;
    freeaddrinfo(found);
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (!bound || getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(reason);
        return -1;
    }
    impl_->listener = std::move(fd);
    // Returns the port actually bound, so port 0 gives the one the system chose.
    return ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
}

bool HttpServer::run() {
    Impl& impl = *impl_;
    // bind must have succeeded first, or run returns false at once.
    if (!impl.listener.valid() || !impl.start()) return false;
    std::unique_lock lock(impl.mutex);
    while (!impl.stopping) {
        // Wakes every 100 ms, or at once on stop. Overdue connections are cut without holding the
        // mutex.
        impl.stop_asked.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        impl.cut_overdue_connections();
        lock.lock();
    }
    lock.unlock();
    impl.wind_down();
    return true;
}

void HttpServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex, so run cannot check stopping and then miss this notify.
        impl_->stopping = true;
    }
    impl_->stop_asked.notify_all();
}

}  // namespace marvanel::serve
