// SPDX-License-Identifier: MIT
// Buyers' reports of fakes over real HTTP: the form with its token, the JSON API, their
// limits, and what reaches the register (SQLite and PostgreSQL).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "registry/postgres_connection.h"
#include "serve/form_fields.h"
#include "tests/serve/service_fixture.h"
#include "tests/support/postgres.h"

namespace marvanel::serve {
namespace {

using json = nlohmann::json;
using namespace test;

using FieldMap = std::map<std::string, std::string>;

// Percent-encodes every byte except ASCII letters, digits, '-', '_' and '.'. A space becomes %20
// rather than '+', and 假 becomes %E5%81%87. Fields are joined with '&' in the map's order, which
// sorts them by name.
std::string form_encoded(const FieldMap& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name + '=';
        for (const char c : value) {
            // The cast to unsigned char keeps bytes of 0x80 and above valid input for isalnum.
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.') {
                out += c;
            } else {
                out += '%';
                // High nibble first, then the low one: 0x0A gives "%0A".
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
        }
    }
    return out;
}

// The value of a cookie a Set-Cookie header sets.
std::string set_cookie_value(const Reply& reply) {
    const std::string header = reply.header("set-cookie");
    const std::size_t equals = header.find('=');
    // Takes the text between the first '=' and the first ';', so "report_form=abc; Path=/report"
    // gives "abc". With no ';' the length wraps to npos and the rest of the header is taken. An
    // empty header gives "".
    return header.substr(equals + 1, header.find(';') - equals - 1);
}

// The hidden token of a form page.
std::string token_in(const std::string& page) {
    const std::string mark = "name=\"csrf\" value=\"";
    const std::size_t at = page.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t start = at + mark.size();
    // Reads up to the closing quote of the hidden input's value; a page without that input gives
    // "".
    return page.substr(start, page.find('"', start) - start);
}

// A browser's visit: the form page, then posts with its cookie and token.
struct FormVisit {
    std::string cookie;
    std::string token;

    static FormVisit open(const ServiceFixture& service) {
        // The code in the query makes the page fill it in. The reply's cookie and hidden token are
        // what later posts must send back together.
        const Reply page = service.get("/report?code=GOOD-1");
        EXPECT_EQ(page.status, 200);
        return {set_cookie_value(page), token_in(page.body)};
    }
    Reply post(const ServiceFixture& service, FieldMap fields, bool with_token = true,
               const std::string& forwarded = {}) const {
        // emplace leaves an existing csrf entry alone, so a case can carry its own token in
        // fields.
        if (with_token) fields.emplace("csrf", token);
        std::vector<std::string> lines{"Content-Type: application/x-www-form-urlencoded"};
        // An unrelated cookie is sent before report_form, so the service must pick its own out of
        // several.
        if (!cookie.empty()) lines.push_back("Cookie: theme=dark; report_form=" + cookie);
        if (!forwarded.empty()) lines.push_back("X-Forwarded-For: " + forwarded);
        return service.exchange(raw_post("/report", lines, form_encoded(fields)));
    }
    static std::string raw_post(const std::string& path, const std::vector<std::string>& lines,
                                const std::string& body) {
        std::string head = "POST " + path + " HTTP/1.1\r\nHost: test\r\n";
        for (const std::string& line : lines) head += line + "\r\n";
        // Content-Length counts bytes of the body, so multi-byte UTF-8 text is measured correctly.
        return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
};

Reply post_report(const ServiceFixture& service, const json& body,
                  const std::string& forwarded = {}) {
    // The API path takes no cookie or token, only a JSON body and, when given, an X-Forwarded-For
    // line.
    std::vector<std::string> lines{"Content-Type: application/json"};
    if (!forwarded.empty()) lines.push_back("X-Forwarded-For: " + forwarded);
    return service.exchange(FormVisit::raw_post("/api/v1/reports", lines, body.dump()));
}

// The id of the field a form page marks as at fault; empty when none is.
std::string marked_field(const std::string& page) {
    const std::size_t mark = page.find("aria-invalid=\"true\"");
    if (mark == std::string::npos) return {};
    // Goes back from the mark to the '<' that opens its tag and takes the first id="..." after it.
    // This assumes the marked element carries its own id.
    const std::size_t id = page.find("id=\"", page.rfind('<', mark)) + 4;
    return page.substr(id, page.find('"', id) - id);
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

FieldMap good_report() {
    // Has every required field and no contact, which the cases show is optional.
    return {{"code", "GOOD-1"}, {"place", "万达广场某店"}, {"city", "杭州"}, {"note", "包装粗糙"}};
}

// What a browser sends: '+' for a space, %XX for a byte, and cookies in one header or several.
TEST(FormFields, ReadsABrowsersBodyAndCookiesAsSent) {
    // The empty pair between "&&" yields no field, so five remain: two place, note, empty and
    // bare. "%0D%0A" decodes to CR LF and is kept as sent.
    const Fields fields = form_fields("place=A+B%2BC&note=%E5%81%87%0D%0A&&empty=&bare&place=2");
    EXPECT_EQ(field_value(fields, "place"), "A B+C") << "the first of a name";
    EXPECT_EQ(field_value(fields, "note"), "假\r\n");
    EXPECT_EQ(field_value(fields, "empty"), "");
    EXPECT_EQ(field_value(fields, "bare"), "");
    EXPECT_EQ(fields.size(), 5u);
    HttpRequest request;
    // A name that only starts with report_form does not match. Spaces around names and values are
    // trimmed, and cookies are found across several Cookie headers.
    request.headers = {{"cookie", "a=1;report_form_x=no"}, {"cookie", " theme=dark ;  report_form = yes "}};
    EXPECT_EQ(cookie_value(request, "report_form"), "yes");
    EXPECT_EQ(cookie_value(request, "a"), "1");
    EXPECT_EQ(cookie_value(request, "b"), "");
    EXPECT_TRUE(is_media_type("Application/X-WWW-Form-Urlencoded; charset=UTF-8",
                              "application/x-www-form-urlencoded"));
    // Type names compare without regard to case or parameters, but a longer type does not match a
    // shorter one.
    EXPECT_FALSE(is_media_type("application/jsonp", "application/json"));
}

TEST(ReportHttp, TheFormPageFillsInTheCodeAndSetsItsOwnCookie) {
    ServiceFixture service;
    // The code from the query comes back escaped inside the value attribute, so markup typed in
    // the link cannot enter the page.
    const Reply page = service.get("/report?code=%3Cb%3E%E9%98%B2%E4%BC%AA-1");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("value=\"&lt;b&gt;防伪-1\""), std::string::npos) << page.body;
    for (const char* label : {"购买地点或店铺", "城市", "联系方式", "说明", "action=\"/report\""}) {
        EXPECT_NE(page.body.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_EQ(page.body.find("src="), std::string::npos) << "nothing loaded from elsewhere";
    const std::string cookie = page.header("set-cookie");
    for (const char* part : {"report_form=", "; Path=/report", "; HttpOnly", "; SameSite=Strict"}) {
        EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
    }
    EXPECT_FALSE(token_in(page.body).empty());
    // A browser that holds a cookie already keeps it, so two forms open at once both hold.
    const std::string held = set_cookie_value(page);
    // When the request already holds a cookie, no new one is set. The tokens of both pages must
    // then work with that one cookie.
    const Reply second = service.get("/report", {"Cookie: report_form=" + held});
    EXPECT_TRUE(second.header("set-cookie").empty());
    for (const Reply* opened : {&page, &second}) {
        const FormVisit visit{held, token_in(opened->body)};
        EXPECT_EQ(visit.post(service, good_report()).status, 200);
    }
}

// Each case goes through the form (with a valid token) and through the API; both must take
// or refuse it alike and name the same field.
TEST(ReportHttp, TheFormAndTheApiCheckEveryFieldAlike) {
    ServeOptions options;
    // The limits are raised so the 40-odd posts of this test are not refused with 429.
    options.report_limits = RateLimits{.per_minute = 600, .burst = 600};
    ServiceFixture service(options);
    const auto with = [](std::initializer_list<std::pair<const std::string, std::string>> changes,
                         std::initializer_list<const char*> removed = {}) {
        FieldMap fields = good_report();
        for (const auto& [name, value] : changes) fields[name] = value;
        for (const char* name : removed) fields.erase(name);
        return fields;
    };
    struct Case {
        const char* name;
        FieldMap fields;
        const char* field;  // at fault; null when the report is taken
    };
    // Lengths of place, city, note and contact count characters, not bytes: 500 CJK characters
    // pass although they are 1500 bytes. The code is limited in bytes, here 257. Control
    // characters are refused in every field, while line ends are taken in the note.
    const Case cases[] = {
        {"all there", good_report(), nullptr},
        {"with a contact", with({{"contact", "138 0000 0000"}}), nullptr},
        {"note of 500 CJK characters", with({{"note", repeated("假", 500)}}), nullptr},
        {"note of 501 characters", with({{"note", std::string(501, 'a')}}), "note"},
        {"note with line ends", with({{"note", "第一行\r\n第二行\r第三行"}}), nullptr},
        {"place of 100 characters", with({{"place", repeated("店", 100)}}), nullptr},
        {"place of 101 characters", with({{"place", repeated("店", 101)}}), "place"},
        {"city of 51 characters", with({{"city", std::string(51, 'c')}}), "city"},
        {"contact of 101 characters", with({{"contact", std::string(101, '1')}}), "contact"},
        {"no code", with({}, {"code"}), "code"},
        {"code of spaces", with({{"code", " \xE3\x80\x80 "}}), "code"},
        {"code of 257 bytes", with({{"code", std::string(257, 'A')}}), "code"},
        {"no place", with({}, {"place"}), "place"},
        {"no city", with({}, {"city"}), "city"},
        {"city of spaces", with({{"city", "   "}}), "city"},
        {"no note", with({}, {"note"}), "note"},
        {"escape sequence in the city", with({{"city", "杭州\x1b[2J"}}), "city"},
        {"C1 control in the place", with({{"place", "店\xC2\x85"}}), "place"},
        {"tab in the note", with({{"note", "a\tb"}}), "note"},
        {"NUL in the contact", with({{"contact", std::string("a\0b", 3)}}), "contact"},
        {"control character in the code", with({{"code", "GOOD\x01"}}), "code"},
    };
    // A single visit, and so one cookie and token, serves every post of the loop.
    const FormVisit visit = FormVisit::open(service);
    int taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form post goes first and the API post second, so in the register each case's API
        // report is the newer.
        const Reply form = visit.post(service, c.fields);
        const Reply api = post_report(service, json(c.fields));
        if (c.field == nullptr) {
            ++taken;
            EXPECT_EQ(form.status, 200) << form.body;
            EXPECT_NE(form.body.find("举报已收到"), std::string::npos);
            EXPECT_EQ(api.status, 201) << api.body;
            EXPECT_GT(json::parse(api.body).value("report", 0), 0) << api.body;
            continue;
        }
        EXPECT_EQ(form.status, 400);
        EXPECT_EQ(marked_field(form.body), c.field);
        EXPECT_NE(form.body.find("未能提交"), std::string::npos);
        EXPECT_EQ(api.status, 400) << api.body;
        const json body = json::parse(api.body, nullptr, false);
        EXPECT_EQ(body.value("field", ""), c.field) << api.body;
        EXPECT_TRUE(body.contains("error"));
    }
    // The form gives back what was typed, the field at fault marked.
    const Reply kept = visit.post(service, with({{"note", std::string(501, 'a')}}));
    EXPECT_NE(kept.body.find("value=\"万达广场某店\""), std::string::npos);
    EXPECT_NE(kept.body.find("autofocus rows=\"6\">" + std::string(501, 'a')),
              std::string::npos) << kept.body;
    EXPECT_NE(kept.body.find("说明最多500个字"), std::string::npos);

    const auto reports = service.open()->reports();
    // Five cases are taken, each stored twice. Newest first, that gives the place case at 0 and 1,
    // the line-end case at 2 and 3, the 500-character note at 4 and 5, and the contact at 6 and 7.
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(2 * taken));
    // Newest first: each taken case's report by the API, then by the form.
    EXPECT_EQ(reports[0].place, repeated("店", 100));
    EXPECT_EQ(reports[1].place, repeated("店", 100));
    // Both CR LF and a lone CR are stored as LF.
    EXPECT_EQ(reports[2].note, "第一行\n第二行\n第三行");
    EXPECT_EQ(reports[3].note, "第一行\n第二行\n第三行");
    EXPECT_EQ(reports[5].note, repeated("假", 500));
    EXPECT_EQ(reports[7].contact, "138 0000 0000");
}

TEST(ReportHttp, TheApiRefusesWhatIsNotAReportInJson) {
    ServiceFixture service;
    struct Case {
        const char* name;
        std::string type;
        std::string body;
        int status;
        const char* field;  // named in the answer, when one is
    };
    // Bodies that are not JSON, not an object or not valid UTF-8 name no field. A field of the
    // wrong type is named. A body without the JSON media type gets 415.
    const Case cases[] = {
        {"not JSON", "application/json", "code=GOOD-1", 400, nullptr},
        {"JSON but not an object", "application/json", R"(["GOOD-1"])", 400, nullptr},
        {"invalid UTF-8", "application/json",
         "{\"code\":\"GOOD-1\",\"place\":\"\xff\",\"city\":\"c\",\"note\":\"n\"}", 400, nullptr},
        {"note not a string", "application/json",
         R"({"code":"GOOD-1","place":"p","city":"c","note":5})", 400, "note"},
        {"contact not a string", "application/json",
         R"({"code":"GOOD-1","place":"p","city":"c","note":"n","contact":[]})", 400, "contact"},
        {"a form's body", "application/x-www-form-urlencoded", form_encoded(good_report()), 415,
         nullptr},
        {"no type", "", json(good_report()).dump(), 415, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        if (!c.type.empty()) lines.push_back("Content-Type: " + c.type);
        const Reply res = service.exchange(FormVisit::raw_post("/api/v1/reports", lines, c.body));
        EXPECT_EQ(res.status, c.status) << res.body;
        const json body = json::parse(res.body, nullptr, false);
        // Every refusal, 415 included, answers with a JSON object that holds an error.
        ASSERT_TRUE(body.is_object()) << res.body;
        EXPECT_TRUE(body.contains("error"));
        EXPECT_EQ(body.value("field", ""), c.field ? c.field : "");
    }
    // The API's report path only takes POST, and /report takes no PUT.
    EXPECT_EQ(service.exchange(http_request("GET", "/api/v1/reports")).status, 405);
    EXPECT_EQ(service.exchange(http_request("PUT", "/report")).status, 405);
}

// A post without the token its cookie was given, whatever else it carries, stores nothing.
TEST(ReportHttp, AFormPostWithoutAValidTokenIsRefusedWith403) {
    ServiceFixture service;
    const FormVisit visit = FormVisit::open(service);
    const FormVisit other = FormVisit::open(service);
    ASSERT_NE(visit.cookie, other.cookie);
    struct Case {
        const char* name;
        FormVisit visit;
        bool with_token;
        int status;
    };
    // Each case breaks the pairing of cookie and token in one way: no token, no cookie, the other
    // visit's token, an altered token, a made-up token, or an unknown cookie.
    const Case cases[] = {
        {"no token", visit, false, 403},
        {"no cookie", {"", visit.token}, true, 403},
        {"another form's token", {visit.cookie, other.token}, true, 403},
        {"a token altered", {visit.cookie, visit.token + "A"}, true, 403},
        {"a token made up", {visit.cookie, "1797170824.AAAA"}, true, 403},
        {"a cookie not of ours", {"abc", visit.token}, true, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply res = c.visit.post(service, good_report(), c.with_token);
        EXPECT_EQ(res.status, c.status);
        // The form comes back as typed, with a token that holds for a second try.
        EXPECT_NE(res.body.find("value=\"万达广场某店\""), std::string::npos);
        // Uses the new cookie when the refusal set one, and the old one otherwise.
        const std::string cookie = res.header("set-cookie").empty() ? c.visit.cookie
                                                                    : set_cookie_value(res);
        const FormVisit second_try{cookie, token_in(res.body)};
        // Each retry with the token of the refusal page is taken, so each case stores exactly one
        // report.
        EXPECT_EQ(second_try.post(service, good_report()).status, 200);
    }
    // A valid cookie and token do not help a body of the wrong media type.
    const Reply text = service.exchange(FormVisit::raw_post(
        "/report", {"Content-Type: text/plain", "Cookie: report_form=" + visit.cookie},
        "csrf=" + visit.token));
    EXPECT_EQ(text.status, 415);
    // Counts one report per case, from the retries; the 415 post stores nothing.
    EXPECT_EQ(service.open()->reports().size(), std::size(cases)) << "only the second tries";
}

TEST(ReportHttp, ReportsAreLimitedPerClientApartFromChecks) {
    ServeOptions options;
    options.limits = {.per_minute = 1, .burst = 2};  // reports take as many, in buckets of their own
    options.trusted_proxies = {"127.0.0.1"};
    ServiceFixture service(options);
    const std::string buyer = "198.51.100.1";
    const auto report = [&](const FieldMap& fields) {
        return post_report(service, json(fields), buyer);
    };
    FieldMap bad = good_report();
    bad.erase("city");
    // A refused report leaves the buyer both tokens of the burst, which the next two posts use.
    EXPECT_EQ(report(bad).status, 400) << "a refused report takes no token";
    EXPECT_EQ(report(good_report()).status, 201);
    EXPECT_EQ(report(good_report()).status, 201);
    const Reply limited = report(good_report());
    EXPECT_EQ(limited.status, 429);
    // The leading "0" makes a missing Retry-After parse as 0 and fail the check below, instead of
    // stoi throwing.
    const int wait = std::stoi("0" + limited.header("retry-after"));
    EXPECT_GE(wait, 1);
    EXPECT_EQ(json::parse(limited.body)["retry_after"], wait);
    // The form post from the same buyer shares the API's bucket and is refused too, but the page
    // keeps what was typed.
    const Reply form = FormVisit::open(service).post(service, good_report(), true, buyer);
    EXPECT_EQ(form.status, 429);
    EXPECT_FALSE(form.header("retry-after").empty());
    EXPECT_NE(form.body.find("value=\"万达广场某店\""), std::string::npos) << "nothing typed is lost";
    EXPECT_EQ(post_report(service, json(good_report()), "198.51.100.2").status, 201)
        << "another buyer has a bucket of its own";

    // Reports used up leave the checks whole, and checks used up leave the reports.
    EXPECT_EQ(service.post(R"({"code":"GOOD-1"})", "application/json", buyer).status, 200);
    EXPECT_EQ(service.post(R"({"code":"GOOD-1"})", "application/json", buyer).status, 200);
    EXPECT_EQ(service.post(R"({"code":"GOOD-1"})", "application/json", buyer).status, 429);
    const std::string checker = "198.51.100.3";
    EXPECT_EQ(service.post(R"({"code":"GOOD-2"})", "application/json", checker).status, 200);
    EXPECT_EQ(service.post(R"({"code":"GOOD-2"})", "application/json", checker).status, 200);
    EXPECT_EQ(service.post(R"({"code":"GOOD-2"})", "application/json", checker).status, 429);
    // The checker has used up its checks but can still report.
    EXPECT_EQ(post_report(service, json(good_report()), checker).status, 201);
    // Four reports: two from the buyer, one from the second buyer and one from the checker.
    EXPECT_EQ(service.open()->reports().size(), 4u);
}

// Where a test's register is: a file of its own, or a database of its own on the cluster.
enum class Store { Sqlite, Postgres };

class ReportStore : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        if (GetParam() == Store::Postgres) {
            // Only the Postgres case needs a database, and each test gets a TestDatabase of its
            // own.
            MARVANEL_NEED_POSTGRES();
            database_ = std::make_unique<testing::TestDatabase>();
        }
    }
    RegisterPlace place() const {
        // An empty place is used for SQLite. For Postgres it is the test database's URL and a key
        // file in the fixture's own temporary folder.
        if (!database_) return {};
        return {database_->url(), key_dir_ / "register.key"};
    }
    // Every byte the register keeps: the files in the fixture's folder, or the server's
    // files of the test's database and its write-ahead log, after a checkpoint.
    std::string stored_bytes(const ServiceFixture& service) const {
        std::vector<std::filesystem::path> folders;
        if (!database_) {
            folders.emplace_back(service.folder());
        } else {
            registry::pg::Connection direct(database_->url());
            // The checkpoint flushes changed pages to the data files, so the rows just written are
            // read from disk. The WAL folder is read as well.
            direct.exec("CHECKPOINT");
            const std::string data(direct.exec("SHOW data_directory").text(0, 0));
            const std::string oid(direct.exec(
                "SELECT oid FROM pg_database WHERE datname = current_database()").text(0, 0));
            // base/<oid> under the data directory holds the files of the current database only.
            folders.emplace_back(data + "/base/" + oid);
            folders.emplace_back(data + "/pg_wal");
        }
        std::string all;
        for (const auto& folder : folders) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                // The bytes of all regular files are joined into one string, searched below.
                if (entry.is_regular_file()) all += testing::read_file(entry.path().string());
            }
        }
        return all;
    }

    std::unique_ptr<testing::TestDatabase> database_;
    testing::TempDir key_dir_;
};

// A report keeps the code's keyed hash, the batch and line of the code as issued, the
// client's network and the buyer's texts; the code's text is nowhere in the register.
TEST_P(ReportStore, AReportKeepsTheCodesHashOnlyWithItsBatchLineAndNetwork) {
    ServeOptions options;
    CodeReading upper;
    // Reading codes in upper case lets "good-2" typed below match the issued GOOD-2.
    upper.letter_case = CodeReading::Case::Upper;
    options.reading = upper;
    options.trusted_proxies = {"127.0.0.1"};
    ServiceFixture service(options, {}, place());
    std::random_device random;
    // Random texts cannot turn up by chance in files left from other runs. Finding place_text
    // therefore proves these are this register's files, and not finding fake means something.
    const std::string fake = "FAKE-" + std::to_string(random()) + "-" + std::to_string(random());
    const std::string place_text = "假货店-" + std::to_string(random());
    FieldMap fields = good_report();
    fields["place"] = place_text;
    fields["code"] = fake;
    fields["contact"] = "138 0000 0000";
    const Reply unknown = post_report(service, json(fields), "198.51.100.77");
    ASSERT_EQ(unknown.status, 201) << unknown.body;
    fields["code"] = "good-2";  // typed in small letters: kept under the code issued
    const Reply genuine =
        FormVisit::open(service).post(service, fields, true, "2001:db8:1:2::7");
    ASSERT_EQ(genuine.status, 200) << genuine.body;

    auto reg = service.open();
    const std::vector<registry::Report> reports = reg->reports();
    ASSERT_EQ(reports.size(), 2u);
    // reports() lists the newest first.
    const registry::Report& second = reports[0];
    const registry::Report& first = reports[1];
    EXPECT_EQ(first.number, json::parse(unknown.body)["report"]);
    EXPECT_GT(second.number, first.number);
    EXPECT_NE(genuine.body.find("举报编号：" + std::to_string(second.number)), std::string::npos);

    EXPECT_EQ(first.code_hash, hash_of(*reg, fake));
    EXPECT_EQ(first.batch, 0);
    EXPECT_EQ(first.line, 0);
    // Only the client's network is kept: /24 for IPv4, /48 for IPv6.
    EXPECT_EQ(first.network, "198.51.100.0/24");
    EXPECT_EQ(first.place, place_text);
    EXPECT_EQ(first.city, "杭州");
    EXPECT_EQ(first.contact, "138 0000 0000");
    EXPECT_EQ(first.note, "包装粗糙");
    EXPECT_EQ(first.at.size(), 25u) << first.at;

    EXPECT_EQ(second.code_hash, hash_of(*reg, "GOOD-2"));
    EXPECT_EQ(second.batch, service.batch(0));
    EXPECT_EQ(second.line, 2);
    EXPECT_EQ(second.network, "2001:db8:1::/48");
    // Storing a report does not count as a check of the code.
    EXPECT_EQ(service.checks_of("GOOD-2"), 0) << "a report is no check";
    // Releases this handle to the register before its files are read.
    reg.reset();

    const std::string bytes = stored_bytes(service);
    EXPECT_NE(bytes.find(place_text), std::string::npos) << "the files read are the register's";
    // Only the keyed hash of the unknown code may be stored.
    EXPECT_EQ(bytes.find(fake), std::string::npos) << "the code's text is in the register";
    EXPECT_EQ(service.log().find(fake), std::string::npos) << "nor in the access log";
}

std::string store_name(const ::testing::TestParamInfo<Store>& store) {
    // Names each instance by its store, so the test names read .../Sqlite and .../Postgres.
    return store.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(BothStores, ReportStore,
                         ::testing::Values(Store::Sqlite, Store::Postgres), store_name);

}  // namespace
}  // namespace marvanel::serve
