// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "core/control_names.h"
#include "core/list_items.h"
#include "generation/csv_rows.h"
#include "generation/output_sink.h"
#include "generation/run_checks.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;

// Each case pairs a raw field with the exact bytes append_csv_field must add. A comma, a double
// quote or a space makes the whole field quoted, and every inner quote is doubled: `say "hi"`
// becomes `"say ""hi"""`, and a lone `"` becomes four quotes. An empty field adds nothing. A
// two-byte GBK character passes through unquoted.
TEST(CsvRows, FieldsAsRfc4180QuotesThem) {
    const struct {
        std::string field;
        std::string written;
    } cases[] = {
        {"ok1000-12345", "ok1000-12345"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two words", "\"two words\""},
        {gbk("批次") + ",1", "\"" + gbk("批次") + ",1\""},
        {gbk("丄"), gbk("丄")},  // 81 41: no byte of a two-byte character asks for quotes
    };
    // A fresh string per case means out holds only that field's bytes, and a failure prints the
    // field that produced it.
    for (const auto& c : cases) {
        std::string out;
        append_csv_field(out, c.field);
        EXPECT_EQ(out, c.written) << c.field;
    }
}

// check_url_of puts the percent-encoded code in place of every {code} in the template. Letters,
// digits and - ~ _ . stay as they are, and other bytes become uppercase %XX. A GBK code is encoded
// from its UTF-8 form: the GBK "批" comes out as %E6%89%B9. A template without {code} is returned
// unchanged.
TEST(CsvRows, TheCheckAddressCarriesThePercentEncodedCode) {
    const struct {
        std::string url_template;
        std::string code;
        std::string url;
    } cases[] = {
        {"https://example.com/c/{code}", "ok1000-A~b_c.9", "https://example.com/c/ok1000-A~b_c.9"},
        {"https://example.com/c/{code}", "a&b#c/d e+f%", "https://example.com/c/a%26b%23c%2Fd%20e%2Bf%25"},
        {"https://example.com/c/{code}", gbk("批") + "1", "https://example.com/c/%E6%89%B91"},
        {"https://x.cn/?c={code}&again={code}", "A B", "https://x.cn/?c=A%20B&again=A%20B"},
        {"https://example.com/fixed", "A1", "https://example.com/fixed"},
    };
    for (const auto& c : cases) EXPECT_EQ(check_url_of(c.url_template, c.code), c.url) << c.code;
}

// append_csv_rows reads CRLF-separated codes from one block and writes one CSV row per code:
// number, field-quoted code, address, batch. The counter passed by reference carries the numbering
// into the next block.
TEST(CsvRows, RowsAreNumberedAcrossBlocks) {
    std::string out;
    std::int64_t next = 1;
    // The first member is the address template and the second is the batch text written into every
    // row.
    const CsvColumns columns{"https://e.com/{code}", "7"};
    append_csv_rows(out, "A1\r\nB,2\r\n", next, columns);
    append_csv_rows(out, "C3\r\n", next, columns);
    EXPECT_EQ(out,
              "1,A1,https://e.com/A1,7\r\n"
              "2,\"B,2\",https://e.com/B%2C2,7\r\n"
              "3,C3,https://e.com/C3,7\r\n");
    // next is left one past the last row written, so a third block would start at row 4.
    EXPECT_EQ(next, 4);
    std::string without;
    next = 1;
    // Default columns still write both separators, so the address and batch columns come out empty
    // rather than missing.
    append_csv_rows(without, "A1\r\n", next, CsvColumns{});
    EXPECT_EQ(without, "1,A1,,\r\n");
}

// The fixture makes three-code CSV runs. Only zone 0 stays selected, the tick is reset and the
// clock is fixed, so every run's file name is known in advance.
class CsvRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::set_default_layout(controls);
        controls.texts[std::string(control::quantity)] = "3";
        controls.indexes[std::string(control::file_format)] = items::csv_file;
        // The loop starts at 1, so zone 0 keeps whatever set_default_layout gave it.
        for (int n = 1; n < zone_count; ++n) {
            controls.checks[std::string(control::zones[n].select)] = false;
        }
        // Resetting the scripted tick for each test makes the random draws of RandomSource start
        // from the same point.
        testing::set_tick(5000, 1);
    }

    testing::RunSetup environment() {
        RunServices services;
        // Every clock reading is 2012-02-26 14:13:12, which is where the file name
        // key2012年2月26日14时13分12秒 used by file() comes from.
        services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
        testing::RunSetup env{controls, dir.path(), random, services};
        // With a template set, the address column is filled; without it, that column stays empty.
        env.csv.check_url = "https://example.com/c/{code}";
        return env;
    }

    std::string file(const char* ending) const {
        // The ending picks the sibling file, such as ".csv" or ".txt", with the same time-based
        // name under data.
        return testing::read_file(dir.path() + "/data/key2012年2月26日14时13分12秒" + ending);
    }

    testing::TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    RandomSource random{testing::scripted_tick};
};

// A prefix with a comma, a space and quotes forces quoting of every code field, while the address
// column carries the same characters percent-encoded. The header is in GBK, lines end in CRLF, and
// the empty batch column leaves a trailing comma.
TEST_F(CsvRunTest, ALabelReadyFileInGbkWithCrLf) {
    controls.texts[std::string(control::sequence_prefix)] = "A, \"b\"";
    testing::RunSetup env = environment();
    ASSERT_EQ(testing::run_here(env).end, run::RunEnd::Complete);
    // A CSV run writes only the .csv file and no plain text list beside it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data/key2012年2月26日14时13分12秒.txt"));
    const std::string bytes = file(".csv");
    // The back-references \1 to \3 require each address to end in the same five random digits as
    // its own code, for sequence numbers 1000 to 1002.
    const std::regex shape(gbk("序号,防伪码,查询网址,批次") +
                           "\r\n"
                           "1,\"A, \"\"b\"\"1000-(\\d{5})\","
                           "https://example.com/c/A%2C%20%22b%221000-\\1,\r\n"
                           "2,\"A, \"\"b\"\"1001-(\\d{5})\","
                           "https://example.com/c/A%2C%20%22b%221001-\\2,\r\n"
                           "3,\"A, \"\"b\"\"1002-(\\d{5})\","
                           "https://example.com/c/A%2C%20%22b%221002-\\3,\r\n");
    EXPECT_TRUE(std::regex_match(bytes, shape)) << bytes;
}

// In the UTF-8 format the prefix is given in GBK but expected in the file as the plain literal
// "批". The two runs share one file, yet the BOM and the header appear only once.
TEST_F(CsvRunTest, Utf8StartsWithABomAndAnAppendKeepsOneHeader) {
    controls.indexes[std::string(control::file_format)] = items::csv_utf8_file;
    controls.texts[std::string(control::sequence_prefix)] = gbk("批");
    // The second run appends to the first one's file, named as a user names a file to append to.
    for (int run = 0; run < 2; ++run) {
        testing::RunSetup env = environment();
        // Naming the first run's file as the output path makes the second run append to it instead
        // of making a new file.
        if (run == 1) env.output_path = dir.path() + "/data/key2012年2月26日14时13分12秒.csv";
        ASSERT_EQ(testing::run_here(env).end, run::RunEnd::Complete);
    }
    const std::string bytes = file(".csv");
    std::string rows;
    // Each run numbers its rows from 1 again and starts its codes at 1000, so the expected text is
    // the same three rows twice.
    for (int run = 0; run < 2; ++run) {
        for (int n = 1; n <= 3; ++n) {
            const std::string code = "100" + std::to_string(n - 1) + "-\\d{5}";
            rows += std::to_string(n) + ",批" + code + ",https://example.com/c/%E6%89%B9" + code +
                    ",\r\n";
        }
    }
    // \xEF\xBB\xBF is the UTF-8 byte order mark, and it must appear only at the very start of the
    // file.
    const std::regex shape("\xEF\xBB\xBF序号,防伪码,查询网址,批次\r\n" + rows);
    EXPECT_TRUE(std::regex_match(bytes, shape)) << bytes;
}

// The register's batch number goes into the sink before the worker opens it.
TEST_F(CsvRunTest, TheBatchColumnHoldsTheRegistersNumber) {
    // prepare_run returns either a PreparedRun or something else; only a PreparedRun carries the
    // job whose sink can take the batch number.
    testing::RunSetup env = environment();
    auto prepared = prepare_run(env.request(), env.environment());
    auto* run = std::get_if<PreparedRun>(&prepared);
    ASSERT_TRUE(run);
    set_csv_batch(run->job.sink, 42);
    std::atomic<std::int64_t> written{0};
    generate_run(run->job, {}, written);
    const std::string bytes = file(".csv");
    // The anchored pattern checks that the last row is numbered 3, holds ok1002, and that it and
    // the row before it both end in the batch value 42.
    EXPECT_TRUE(std::regex_search(bytes, std::regex(",42\r\n3,ok1002-\\d{5},[^,]+,42\r\n$")))
        << bytes;
}

// The disk check knows the CSV file's size before it is made.
TEST_F(CsvRunTest, TheSizeIsKnownBeforehand) {
    // Each case first runs with no disk limit to learn the true file size. It then runs again with
    // room for one byte less and for exactly that size, each time plus disk_margin(size). The
    // cases cover GBK, UTF-8 with a quoted GBK prefix, LF line ends, no address, a negative start
    // and {code} inside a query string.
    const struct {
        const char* name;
        int format;
        bool lf;
        std::string prefix;
        Text url;
        const char* start;
        const char* quantity;
    } cases[] = {
        {"GBK", items::csv_file, false, "ok", "https://example.com/c/{code}", "999", "1000"},
        {"UTF-8 and a GBK prefix", items::csv_utf8_file, false, gbk("批, \"次\""),
         "https://example.com/c/{code}", "-20", "130"},
        {"LF, no address", items::csv_file, true, "ok", "", "0", "12"},
        {"the code in the address's query", items::csv_utf8_file, true, gbk("批"),
         "https://x.cn/c?code={code}&from=label", "98", "1005"},
    };
    for (const auto& c : cases) {
        // The fixed clock gives every run the same file name, so removing data keeps a run from
        // appending to the previous one and changing the size.
        std::filesystem::remove_all(dir / "data");
        controls.indexes[std::string(control::file_format)] = c.format;
        controls.texts[std::string(control::sequence_prefix)] = c.prefix;
        controls.texts[std::string(control::sequence_start)] = c.start;
        controls.texts[std::string(control::quantity)] = c.quantity;
        testing::RunSetup env = environment();
        // lf switches the written line ends from CRLF to LF, which changes the size the check must
        // predict.
        env.form.lf = c.lf;
        env.csv.check_url = c.url;
        ASSERT_EQ(testing::run_here(env).end, run::RunEnd::Complete) << c.name;
        const std::uint64_t size =
            std::filesystem::file_size(dir.path() + "/data/key2012年2月26日14时13分12秒.csv");
        // Room for one byte less is refused before any file is made; room for it is enough.
        for (const std::uint64_t room : {size - 1, size}) {
            std::filesystem::remove_all(dir / "data");
            // The lambda captures room by reference and is called inside run_here during the same
            // iteration, so it reports the current value.
            env.services.free_disk = [&](const std::string&) {
                return std::optional<std::uint64_t>(room + disk_margin(size));
            };
            // One byte short must be refused before anything is written; exactly the size must
            // complete.
            EXPECT_EQ(testing::run_here(env).end, room == size ? run::RunEnd::Complete : run::RunEnd::Refused)
                << c.name << " " << room;
        }
    }
}

}  // namespace
}  // namespace marvanel
