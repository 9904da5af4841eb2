// SPDX-License-Identifier: MIT
// A service on loopback over a real register file, for the HTTP tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "registry/open_register.h"
#include "serve/service.h"
#include "tests/serve/raw_http.h"
#include "tests/support/temp_dir.h"

namespace marvanel::serve::test {

using registry::ClaimedCode;
using testing::http_request;
using testing::RawHttp;
using testing::Reply;

inline registry::CodeHash hash_of(registry::Register& reg, std::string_view code) {
    return reg.code_key().hash(code);
}

/// Where a fixture's register is: codes.db in the fixture's own folder when the location is
/// empty, else a postgresql:// URL with its key file.
struct RegisterPlace {
    std::string location;
    std::string key_path;
};

// A service on a free port of 127.0.0.1 over a register holding three batches: one
// active, one suspended, one recalled.
class ServiceFixture {
  public:
    using Wrap = std::function<std::unique_ptr<registry::Register>(std::unique_ptr<registry::Register>)>;

    explicit ServiceFixture(ServeOptions options = {}, Wrap wrap = {}, RegisterPlace place = {})
        : path_(place.location.empty() ? dir_ / "codes.db" : place.location),
          key_path_(place.key_path) {
        auto reg = open();
        const auto add = [&](std::vector<std::string> codes) {
            const std::int64_t batch = reg->begin_batch(
                {.started_at = "2026-12-13T06:00:00+08:00", .mode = "secure", .layout = "L",
                 .layout_key = "k", .quantity = 3, .file_path = "/tmp/k.txt", .host = "h"});
            std::vector<ClaimedCode> block;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                block.push_back({hash_of(*reg, codes[i]), static_cast<std::int64_t>(i + 1)});
            }
            EXPECT_TRUE(reg->claim(batch, block).empty());
            reg->finish_batch(batch, registry::Outcome::Complete, 3, "2026-12-13T06:01:00+08:00");
            return batch;
        };
        batches_.push_back(add({"GOOD-1", "GOOD-2", "防伪-码3"}));
        batches_.push_back(add({"HELD-1"}));
        batches_.push_back(add({"PULLED-1"}));
        reg->set_state(batches_[1], registry::BatchState::Suspended);
        reg->set_state(batches_[2], registry::BatchState::Recalled);

        options.port = 0;
        if (options.registers == 1) options.registers = 2;
        service_ = std::make_unique<Service>(
            options,
            CheckBackend{[path = path_, key = key_path_, wrap] {
                auto opened = registry::open_or_make_register(path, key);
                return wrap ? wrap(std::move(opened)) : std::move(opened);
            }},
            log_);
        std::string error;
        port_ = service_->bind(error);
        EXPECT_GT(port_, 0) << error;
        thread_ = std::thread([this] { service_->run(); });
    }
    ~ServiceFixture() { stop(); }

    /// Stops the service and waits for its workers; later calls do nothing.
    void stop() {
        if (!thread_.joinable()) return;
        service_->stop();
        thread_.join();
    }

    int port() const { return port_; }
    /// Sends one request on a connection of its own and reads its answer.
    Reply exchange(const std::string& bytes, const char* source = nullptr) const {
        RawHttp http(port_, source);
        EXPECT_TRUE(http.connected());
        EXPECT_TRUE(http.send(bytes));
        return http.reply(10'000, bytes.starts_with("HEAD ")).value_or(Reply{});
    }
    Reply get(const std::string& path, std::initializer_list<std::string_view> headers = {}) const {
        return exchange(http_request("GET", path, headers));
    }
    Reply post(const std::string& body, const std::string& type = "application/json",
               const std::string& forwarded = {}) const {
        const std::string type_line = "Content-Type: " + type;
        const std::string forwarded_line = "X-Forwarded-For: " + forwarded;
        return forwarded.empty()
                   ? exchange(http_request("POST", "/api/v1/checks", {type_line}, body))
                   : exchange(http_request("POST", "/api/v1/checks", {type_line, forwarded_line}, body));
    }
    std::int64_t checks_of(std::string_view code) {
        auto reg = open();
        const auto found = reg->look_up(hash_of(*reg, code));
        return found ? found->checks : -1;
    }
    std::int64_t batch(std::size_t k) const { return batches_[k]; }
    /// The register the service uses, opened once more.
    std::unique_ptr<registry::Register> open() const {
        return registry::open_or_make_register(path_, key_path_);
    }
    /// The fixture's own folder: the register file's, unless it is on a server.
    const std::string& folder() const { return dir_.path(); }
    // A request's access line is written after its answer has gone out, so the log is read
    // once the service has stopped and every worker is done.
    std::string log() {
        stop();
        return log_.str();
    }

  private:
    testing::TempDir dir_;
    std::string path_;
    std::string key_path_;
    std::vector<std::int64_t> batches_;
    std::ostringstream log_;
    std::unique_ptr<Service> service_;
    int port_ = -1;
    std::thread thread_;
};

}  // namespace marvanel::serve::test
