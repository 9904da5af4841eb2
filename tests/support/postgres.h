// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "registry/postgres_connection.h"

namespace marvanel::testing {

/// The private cluster's URL from scripts/with-postgres.sh; empty when the tests run
/// without one, which is a failure in CI.
inline std::string postgres_url() {
    const char* url = std::getenv("MARVANEL_TEST_POSTGRES_URL");
    return url != nullptr ? url : "";
}

/// Skips the test without a cluster, or fails it in CI, where the cluster must be there.
#define MARVANEL_NEED_POSTGRES()                                                          \
    do {                                                                                  \
        if (::marvanel::testing::postgres_url().empty()) {                                \
            const char* ci = std::getenv("CI");                                           \
            if (ci != nullptr && std::string(ci) == "true") {                             \
                FAIL() << "no PostgreSQL cluster: run the tests through "                 \
                          "scripts/with-postgres.sh";                                     \
            }                                                                             \
            GTEST_SKIP() << "no PostgreSQL cluster (scripts/with-postgres.sh starts one)"; \
        }                                                                                 \
    } while (false)

/// A database of its own on the private cluster for one test, dropped at the end.
class TestDatabase {
  public:
    TestDatabase() {
        std::random_device random;
        name_ = "t_" + std::to_string(random()) + std::to_string(random());
        admin().exec(("CREATE DATABASE " + name_).c_str());
        const std::string base = postgres_url();
        const std::size_t query = base.find('?');
        const std::size_t slash = base.rfind('/', query);
        url_ = base.substr(0, slash + 1) + name_ +
               (query == std::string::npos ? "" : base.substr(query));
    }
    ~TestDatabase() {
        try {
            admin().exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
        } catch (...) {
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    /// The URL of this test's database.
    const std::string& url() const { return url_; }

  private:
    static registry::pg::Connection& admin() {
        static registry::pg::Connection connection(postgres_url());
        return connection;
    }
    std::string name_;
    std::string url_;
};

}  // namespace marvanel::testing
