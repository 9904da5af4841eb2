// SPDX-License-Identifier: MIT
// One table of typed codes against a real register holding batches of three layouts, run
// through `verify` and through the service: both front ends read a code alike.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/check_character.h"
#include "registry/open_register.h"
#include "serve/service.h"
#include "tests/serve/raw_http.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr const char* others_unselected =
    "[part2]\r\nselect=no\r\n[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n"
    "[part5]\r\nselect=no\r\n[Sequence]\r\nSeq=no\r\n";

struct Typed {
    std::string name;
    std::string code;
    std::string verdict;
};

class CodeCheckTable : public ::testing::Test {
  protected:
    // Makes a batch of the layout and returns its first code.
    std::string batch(const std::string& name, const std::string& layout) {
        write_file(dir / (name + ".ini"), layout + others_unselected);
        const std::string command = "env -u DISPLAY " + std::string(MARVANEL_EXECUTABLE) +
                                    " generate --secure --quantity 20 --settings " +
                                    dir / (name + ".ini") + " --output " + dir / (name + ".txt") +
                                    " --register " + dir / "codes.db" + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        const std::string codes = read_file(dir / (name + ".txt"));
        return codes.substr(0, codes.find('\r'));
    }

    std::string verify(const std::string& code) {
        write_file(dir / "in", code + "\n");
        const std::string command = "env -u DISPLAY " + std::string(MARVANEL_EXECUTABLE) +
                                    " verify - --register " + dir / "codes.db" + " <" +
                                    dir / "in" + " >" + dir / "out" + " 2>/dev/null";
        (void)std::system(command.c_str());
        const std::string out = read_file(dir / "out");
        const std::size_t tab = out.find('\t');
        if (tab == std::string::npos) return "no answer: " + out;
        return out.substr(tab + 1, out.find_first_of(" \n", tab) - tab - 1);
    }

    TempDir dir;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(CodeCheckTable, VerifyAndTheServiceGiveOneVerdictForEachTypedCode) {
    // Ten digits with an ISO 7064 check digit; readable characters with a Crockford check
    // character; a prefix and eight capitals or digits without any.
    const std::string digits = batch("digits",
                                     "[Options]\r\nCheckCharacter=yes\r\n[part1]\r\nselect=yes\r\n"
                                     "type=0\r\nlong=10\r\n");
    const std::string readable = batch("readable",
                                       "[Options]\r\nCheckCharacter=yes\r\n[part1]\r\nselect=yes\r\n"
                                       "type=3\r\nlong=10\r\n");
    const std::string prefixed = batch("prefixed",
                                       "[Thelettertype]\r\ntype=1\r\n[part1]\r\nselect=yes\r\n"
                                       "type=2\r\nlong=8\r\nPrefix=yes\r\nPrefixContent=AB\r\n");
    ASSERT_FALSE(digits.empty() || readable.empty() || prefixed.empty());

    const std::string digits_body = digits.substr(0, digits.size() - 1);
    std::string wrong_digit = digits;
    wrong_digit.back() = digits.back() == '0' ? '1' : '0';
    std::string hashed = digits;
    hashed[2] = '#';
    // A made-up body with its right check digit: a code the layout could make, never issued.
    std::string made_up = std::string(digits_body.size(), '7');
    made_up += check_character(made_up, CheckSystem::Iso7064);
    // The readable code as a buyer may type it: small letters, o for 0, l for 1.
    std::string slipped = lower(readable);
    for (char& c : slipped) c = c == '0' ? 'o' : c == '1' ? 'l' : c;
    const std::string readable_body = readable.substr(0, readable.size() - 1);
    std::string wrong_readable = readable;
    for (const char c : std::string("23456789")) {
        if (c != crockford_mod_33_32(readable_body)) wrong_readable.back() = c;
    }

    const std::vector<Typed> cases = {
        {"digits as issued", digits, "genuine"},
        {"digits with a wrong check digit", wrong_digit, "invalid"},
        {"digits with an impossible character", hashed, "invalid"},
        {"digits one short", digits.substr(1), "invalid"},
        {"made up in the digits layout", made_up, "unknown"},
        {"readable typed with slips", slipped, "genuine"},
        {"readable with a wrong check character", wrong_readable, "invalid"},
        {"prefixed in small letters", lower(prefixed), "genuine"},
        {"prefixed with a Chinese character", "AB中" + prefixed.substr(3), "invalid"},
        {"made up in the prefixed layout", "AB" + std::string(prefixed.size() - 2, 'K'), "unknown"},
        // Y and Z are never drawn in this layout.
        {"prefixed with a letter never drawn", "AB" + std::string(prefixed.size() - 2, 'Z'), "invalid"},
        {"no layout has a space inside", "12 34", "invalid"},
    };

    for (const Typed& c : cases) EXPECT_EQ(verify(c.code), c.verdict) << "verify: " << c.name;

    serve::ServeOptions options;
    options.port = 0;
    options.limits = {.per_minute = 1000, .burst = 1000};
    const std::string path = dir / "codes.db";
    std::ostringstream log;
    serve::Service service(
        options,
        serve::CheckBackend{[path] { return registry::open_existing_register(path, ""); }},
        log);
    std::string error;
    const int port = service.bind(error);
    ASSERT_GT(port, 0) << error;
    std::thread server([&] { service.run(); });
    const auto status_of = [port](const std::string& code) {
        const std::string body = nlohmann::json{{"code", code}}.dump();
        testing::RawHttp http(port);
        if (!http.send(testing::http_request("POST", "/api/v1/checks",
                                             {"Content-Type: application/json"}, body))) {
            return std::string("not sent");
        }
        const auto reply = http.reply(10'000, false);
        if (!reply) return std::string("no reply");
        const auto answer = nlohmann::json::parse(reply->body, nullptr, false);
        return answer.value("status", reply->body);
    };
    for (const Typed& c : cases) EXPECT_EQ(status_of(c.code), c.verdict) << "service: " << c.name;

    // A batch of a layout made after the service started reads as soon as its layouts are
    // read again, a few seconds on, not only when the whole cache ages out.
    const std::string later = batch("later", "[part1]\r\nselect=yes\r\ntype=1\r\nlong=12\r\n");
    ASSERT_EQ(verify(later), "genuine") << later;
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(status_of(later), "genuine") << later;
    service.stop();
    server.join();
}

}  // namespace
}  // namespace marvanel
