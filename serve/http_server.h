// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serve/connection_table.h"
#include "serve/http_message.h"

namespace marvanel::serve {

/// What the HTTP layer holds to, whatever a client sends.
struct HttpLimits {
    ConnectionLimits connections;
    std::size_t max_body = 8192;            // larger bodies get 413, however framed
    std::size_t workers = 1;                // threads for slow work
    std::size_t queue = 1024;               // slow work waiting at most
    std::chrono::milliseconds queue_wait{2000};  // then the request is answered busy
    unsigned io_threads = 2;                // threads reading and writing connections
};

/// How the service answers a request: at once, or later on a worker, with the answer to
/// give instead when the workers stay busy.
struct Routed {
    std::optional<HttpResponse> now;
    std::function<HttpResponse()> later;
    std::function<HttpResponse()> busy;
};

/// The service's side of the HTTP layer.
struct HttpHandlers {
    /// Routes a whole request.
    std::function<Routed(const HttpRequest&)> route;
    /// The answer to a request the layer refuses itself (400 framing, 413 body, 500).
    std::function<HttpResponse(const HttpRequest&, int status)> refuse;
    /// Called once for each answer queued, with the time since the request was whole.
    std::function<void(const HttpRequest&, const HttpResponse&, double ms)> log;
};

/// An HTTP/1.1 server on libmicrohttpd: event-driven connections, a per-address connection
/// limit, deadlines for a whole request and for an idle connection, bounded bodies, and
/// slow work on a bounded pool of its own threads, so the I/O threads never wait on it.
class HttpServer {
  public:
    HttpServer(HttpLimits limits, HttpHandlers handlers);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds and listens on host:port (0 picks a free port); the port, or -1 with the
    /// reason in `error`.
    int bind(const std::string& host, int port, std::string& error);
    /// Serves until stop(); false when serving could not start.
    bool run();
    /// Ends run() from any thread: no new connection, the requests under way are answered.
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace marvanel::serve
