// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stop_token>

#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/exclusive_file.h"
#include "platform/gbk_encoding.h"
#include "generation/check_url.h"
#include "generation/label_layout.h"
#include "generation/label_output.h"
#include "generation/output_sink.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;

// Runs a shell command; its standard output.
std::string output_of(const std::string& command) {
    // popen runs the command through the shell, and its output is read in 4096-byte chunks until
    // fread returns 0. Only standard output is captured; if popen fails, the result is empty.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    ::pclose(pipe);
    return out;
}

// The text is split at each occurrence of end. Anything after the last separator is dropped, so
// "a\nb" gives {"a"} and "a\n" gives {"a"} with no empty entry after it.
std::vector<std::string> lines_of(const std::string& text, std::string_view end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t start = 0, at; (at = text.find(end, start)) != std::string::npos;
         start = at + end.size()) {
        lines.push_back(text.substr(start, at - start));
    }
    return lines;
}

// An 8-bit grayscale image whose pixels are stored row by row, width times height bytes.
struct GrayImage {
    int width = 0, height = 0;
    std::string pixels;
};

// The P5 header is read as whitespace-separated magic, width, height and maximum value. A single
// get() then consumes the one whitespace byte before the binary pixels, which are read as one byte
// each.
GrayImage read_pgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    GrayImage image;
    int depth = 0;
    in >> magic >> image.width >> image.height >> depth;
    in.get();
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    in.read(image.pixels.data(), static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

void write_pgm_crop(const GrayImage& page, int left, int top, int width, int height,
                    const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << ' ' << height << "\n255\n";
    for (int y = top; y < top + height; ++y) {
        out.write(page.pixels.data() + static_cast<std::ptrdiff_t>(y) * page.width + left, width);
    }
}

// Every label's QR code of a sheet, decoded cell by cell in reading order: each page is
// rendered once, each cell cut out and read on its own.
std::vector<std::string> decode_sheet(const std::string& pdf, const LabelLayout& layout,
                                      const std::string& work) {
    // This value must match the -r 200 given to pdftoppm, or the millimetre-to-pixel cuts below
    // miss their cells.
    constexpr int dpi = 200;
    // pdftoppm writes one grayscale page-N.pgm per page into work, and the loop below stops at the
    // first page number with no file.
    EXPECT_EQ(std::system(("pdftoppm -gray -r 200 '" + pdf + "' '" + work + "/page'").c_str()), 0);
    std::vector<std::string> decoded;
    // Pixels per millimetre: 200 / 25.4 ≈ 7.874.
    const double px = dpi / 25.4;
    for (int page = 1; std::filesystem::exists(work + "/page-" + std::to_string(page) + ".pgm");
         ++page) {
        const GrayImage image = read_pgm(work + "/page-" + std::to_string(page) + ".pgm");
        std::string cells;
        // A cell's column is cell % columns and its row is cell / columns, in reading order. Each
        // cell is cut at margin plus column times cell width in millimetres, converted to pixels.
        // For example, a 10 mm margin with 60 mm cells puts column 2 at (10 + 120) * 7.874 ≈ 1023
        // px. Cell files are overwritten page after page.
        for (int cell = 0; cell < layout.per_page(); ++cell) {
            const std::string path = work + "/cell-" + std::to_string(cell) + ".pgm";
            write_pgm_crop(image,
                           static_cast<int>((layout.margin_mm + cell % layout.columns * layout.cell_width_mm()) * px),
                           static_cast<int>((layout.margin_mm + cell / layout.columns * layout.cell_height_mm()) * px),
                           static_cast<int>(layout.cell_width_mm() * px),
                           static_cast<int>(layout.cell_height_mm() * px), path);
            cells += " '" + path + "'";
        }
        // One symbol a cell; an empty cell of the last page reads as nothing.
        for (std::string& text : lines_of(output_of("zbarimg -q --raw" + cells + " 2>/dev/null"))) {
            decoded.push_back(std::move(text));
        }
    }
    return decoded;
}

// The fixture makes runs of 75 codes, in a separate work folder so the rendered pages stay out of
// the data folder.
class LabelRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::set_default_layout(controls);
        controls.texts[std::string(control::quantity)] = "75";
    }

    // The same exact-mode run, as a text file or as label sheets: the same lines.
    run::RunEnd run_as(int format) {
        controls.indexes[std::string(control::file_format)] = format;
        testing::set_tick(5000, 1);
        RandomSource random{testing::scripted_tick};
        RunServices services;
        services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
        testing::RunSetup env{controls, dir.path(), random, services};
        env.csv.check_url = "https://check.example.com/c/{code}";
        env.facts.product = "绿茶 500g";
        return testing::run_here(env).end;
    }

    std::string data(const char* ending) const {
        return dir.path() + "/data/key2012年2月26日14时13分12秒" + ending;
    }

    testing::TempDir dir;
    testing::TempDir work;
    testing::FakeControls controls = testing::fake_window();
};

// The text run gives the expected codes, and each expected QR payload is that code's check
// address. Seventy-five labels take two pages: the other sheet test shows 40 labels on a full
// default page, so this is 40 plus 35.
TEST_F(LabelRunTest, EveryQrCodeOfATwoPageSheetReadsAsItsRowsAddressInOrder) {
    // The GBK prefix makes each QR address carry percent-encoded UTF-8, which the rfind below
    // checks on the first one.
    controls.texts[std::string(control::sequence_prefix)] = gbk("批");  // percent-encoded
    ASSERT_EQ(run_as(items::text_file), run::RunEnd::Complete);
    ASSERT_EQ(run_as(items::pdf_file), run::RunEnd::Complete);
    std::vector<std::string> expected;
    for (const std::string& code : lines_of(testing::read_file(data(".txt")), "\r\n")) {
        expected.push_back(check_url_of("https://check.example.com/c/{code}", code));
    }
    ASSERT_EQ(expected.size(), 75u);
    EXPECT_EQ(expected[0].rfind("https://check.example.com/c/%E6%89%B91000-", 0), 0u);
    // The run of spaces matches how pdfinfo pads the "Pages:" field.
    EXPECT_NE(output_of("pdfinfo '" + data(".pdf") + "'").find("Pages:           2"),
              std::string::npos);
    EXPECT_EQ(decode_sheet(data(".pdf"), LabelLayout{}, work.path()), expected);
    const std::string text = output_of("pdftotext '" + data(".pdf") + "' -");
    EXPECT_NE(text.find("绿茶 500g"), std::string::npos);
    // The first 30 bytes of the GBK text file fall inside the first code. Finding them, converted
    // to UTF-8, in the PDF's extracted text shows that the code is also printed as text, not only
    // encoded in the QR.
    EXPECT_NE(text.find(platform::gbk_to_utf8(testing::read_file(data(".txt")).substr(0, 30))),
              std::string::npos);
}

// The sink is driven directly, without a run: it is opened, given blocks, stopped and closed. Once
// a stop is requested, a block is written only up to the end of the page in progress.
TEST(LabelSheetOutput, AStopLeavesWholePagesAndTheirTrueCount) {
    testing::TempDir dir;
    OutputSink sink;
    sink.path = dir / "labels.pdf";
    sink.form.format = FileFormat::Pdf;
    sink.write = platform::write_lines;
    sink.file_size = platform::file_size;
    std::stop_source stop;
    ASSERT_TRUE(open_output_sink(sink, stop.get_token()));
    std::string block;
    // Each line is "A", four digits and CRLF, 7 bytes, so 7 * 7 bytes is exactly the first 7
    // lines.
    for (int k = 0; k < 100; ++k) block += "A" + std::to_string(1000 + k) + "\r\n";
    ASSERT_EQ(write_block(sink, block.substr(0, 7 * 7), 7, stop.get_token()).lines, 7);
    stop.request_stop();
    // 33 labels fill the first page; the stop then comes before the next page starts.
    const BlockWritten written = write_block(sink, block.substr(7 * 7), 93, stop.get_token());
    EXPECT_EQ(written.lines, 33);
    EXPECT_FALSE(written.go_on);
    close_output_sink(sink);
    EXPECT_FALSE(sink.failure);
    EXPECT_NE(output_of("pdfinfo '" + sink.path + "'").find("Pages:           1"), std::string::npos);
    // Only the one whole page is in the PDF, so 40 labels decode, from A1000 to A1039.
    const std::vector<std::string> decoded = decode_sheet(sink.path, LabelLayout{}, dir.path());
    ASSERT_EQ(decoded.size(), 40u);
    EXPECT_EQ(decoded.front(), "A1000");  // without an address, the code itself
    EXPECT_EQ(decoded.back(), "A1039");
}

// stored_label_layout reads a [Labels] section and returns either a LabelLayout or a refusal text.
// The refusal must contain the offending setting: "Rows=12" is blamed on the A4 paper that the
// default layout uses, and nine columns are blamed on "9".
TEST(LabelLayoutSettings, StoredKeysOrARefusalNamingTheValue) {
    const struct {
        std::string name;
        std::string section;
        std::string refused;  // empty: accepted
    } cases[] = {
        {"defaults", "", ""},
        {"letter, 3 x 8", "PageSize=letter\r\nColumns=3\r\nRows=8\r\n", ""},
        {"unknown paper", "PageSize=A9\r\n", "PageSize=A9"},
        {"margin in words", "Margin=ten\r\n", "Margin=ten"},
        {"fractional columns", "Columns=2.5\r\n", "Columns=2.5"},
        {"no rows", "Rows=0\r\n", "Rows=0"},
        {"negative QR size", "QrSize=-3\r\n", "QrSize=-3"},
        {"too many rows for the QR code", "Rows=12\r\n", "A4"},
        {"QR code wider than its cell", "Columns=9\r\nRows=5\r\n", "9"},
    };
    for (const auto& c : cases) {
        // An empty section is passed as empty text, without a bare header, so the defaults case
        // parses nothing at all.
        const auto read = stored_label_layout(c.section.empty() ? "" : "[Labels]\r\n" + c.section);
        if (c.refused.empty()) {
            EXPECT_TRUE(std::holds_alternative<LabelLayout>(read)) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<Text>(read)) << c.name;
            EXPECT_NE(std::get<Text>(read).find(c.refused), std::string::npos) << c.name;
        }
    }
    const auto letter = stored_label_layout("[Labels]\r\nPageSize=letter\r\nMargin=5\r\n");
    // US letter is 8.5 inches, 215.9 mm, wide.
    EXPECT_DOUBLE_EQ(std::get<LabelLayout>(letter).page_width_mm, 215.9);
    EXPECT_DOUBLE_EQ(std::get<LabelLayout>(letter).margin_mm, 5);
}

// check_url_refused returns nothing when the address is accepted, and an empty address is
// accepted. Otherwise the address needs an http or https scheme in any letter case, a non-empty
// host that may be a bracketed IPv6 address, and exactly one lowercase {code} outside the host.
// Spaces are refused. A refusal quotes the address.
TEST(CheckUrl, OnlyAnHttpAddressWithAHostAndOneCodeIsTaken) {
    const struct {
        std::string url;
        bool taken;
    } cases[] = {
        {"", true},
        {"https://check.example.com/c/{code}", true},
        {"HTTP://check.example.com:8080/?c={code}", true},
        {"http://[2001:db8::1]/c/{code}", true},
        {"https://check.example.com/c/", false},
        {"https://check.example.com/c/{CODE}", false},
        {"https://check.example.com/{code}/{code}", false},
        {"ftp://check.example.com/{code}", false},
        {"check.example.com/{code}", false},
        {"https:///c/{code}", false},
        {"https://:8080/c/{code}", false},
        {"https://{code}.example.com/", false},
        {"https://check.example.com/c/ {code}", false},
    };
    for (const auto& c : cases) {
        const std::optional<Text> refused = check_url_refused(c.url);
        EXPECT_EQ(!refused, c.taken) << c.url;
        if (refused) {
            EXPECT_NE(refused->find(c.url), std::string::npos) << *refused;
        }
    }
}

// Each case changes one setting of a PDF run. The run must be refused with no data folder made,
// with the given failure kind, and with the offending value in the detail or path. An existing
// text file named as the output must stay byte for byte as it was.
TEST_F(LabelRunTest, WhatCannotMakeAGoodSheetRefusesTheRunBeforeAnyFile) {
    controls.indexes[std::string(control::file_format)] = items::pdf_file;
    testing::write_file(work / "old.txt", "ok1000\r\n");
    const struct {
        std::string name;
        std::function<void(testing::RunSetup&)> set;
        run::FailureKind kind;
        std::string said;  // in the failure's detail or path
    } cases[] = {
        {"a wrong address", [](testing::RunSetup& env) { env.csv.check_url = "https://e.cn/{CODE}"; },
         run::FailureKind::CheckAddress, "{CODE}"},
        {"a grid that does not fit",
         [](testing::RunSetup& env) { env.labels_refused = "Rows=40"; }, run::FailureKind::Labels,
         "Rows=40"},
        {"an address no QR code holds",
         [](testing::RunSetup& env) { env.csv.check_url = "https://e.cn/" + std::string(3000, 'a') + "/{code}"; },
         run::FailureKind::QrTooLong, std::string(3000, 'a')},
        {"a PDF after another file's bytes",
         [this](testing::RunSetup& env) { env.output_path = work / "old.txt"; },
         run::FailureKind::PdfAppend, "old.txt"},
        {"a date made that is no date",
         [](testing::RunSetup& env) { env.facts.made_on = "2026-02-30"; }, run::FailureKind::MadeOn,
         "2026-02-30"},
    };
    for (const auto& c : cases) {
        // Each case gets its own random source and default services, so no case depends on the
        // draws or fakes of another.
        RandomSource random{testing::scripted_tick};
        testing::RunSetup env{controls, dir.path(), random, RunServices{}};
        c.set(env);
        const run::RunReport report = testing::run_here(env);
        EXPECT_EQ(report.end, run::RunEnd::Refused) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data")) << c.name;
        ASSERT_TRUE(report.failure) << c.name;
        EXPECT_EQ(report.failure->kind, c.kind) << c.name;
        EXPECT_NE((report.failure->detail + report.failure->path).find(c.said), std::string::npos)
            << c.name;
    }
    EXPECT_EQ(testing::read_file(work / "old.txt"), "ok1000\r\n");
}

}  // namespace
}  // namespace marvanel
