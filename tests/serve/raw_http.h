// SPDX-License-Identifier: MIT
// A bare HTTP/1.1 client over one TCP connection, for tests that need exact bytes on the
// wire: framing a library client would never send, pipelining, slow and idle connections,
// and a chosen source address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marvanel::testing {

/// One answer as it came.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in small letters
    std::string body;
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class RawHttp {
  public:
    /// Connects to 127.0.0.1:port, from `source` when given (another loopback address).
    explicit RawHttp(int port, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (source != nullptr) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source, &from.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawHttp() { ::close(fd_); }
    RawHttp(const RawHttp&) = delete;
    RawHttp& operator=(const RawHttp&) = delete;

    bool connected() const { return connected_; }

    /// Sends bytes as they are; false when the connection refused them.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    /// The next answer on the connection; none when it closed or `ms` passed first. An
    /// answer to HEAD has no body whatever its Content-Length says.
    std::optional<Reply> reply(int ms = 10'000, bool head = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(deadline)) return std::nullopt;
        }
        Reply reply = parse_head(buffer_.substr(0, end));
        buffer_.erase(0, end + 4);
        const std::size_t length = head ? 0 : std::stoul("0" + reply.header("content-length"));
        while (buffer_.size() < length) {
            if (!fill(deadline)) return std::nullopt;
        }
        reply.body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return reply;
    }

    /// Whether the server closed the connection within `ms` (anything sent is dropped).
    bool closed_within(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (fill(deadline)) buffer_.clear();
        return eof_;
    }

  private:
    // Reads what is there; false at the end of the stream, an error or the deadline.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return false;
        char chunk[16384];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    static Reply parse_head(const std::string& head) {
        Reply reply;
        std::size_t at = head.find("\r\n");
        const std::string status_line = head.substr(0, at);
        if (status_line.size() >= 12) reply.status = std::stoi(status_line.substr(9, 3));
        while (at != std::string::npos) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = next;
        }
        return reply;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string buffer_;
};

/// A request's bytes: method, target, header lines ("Name: value"), body with its length.
inline std::string http_request(std::string_view method, std::string_view target,
                                std::initializer_list<std::string_view> headers = {},
                                std::string_view body = {}) {
    std::string out = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\n";
    for (const std::string_view line : headers) out += std::string(line) + "\r\n";
    if (!body.empty() || method == "POST") out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + std::string(body);
}

}  // namespace marvanel::testing
