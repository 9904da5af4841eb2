// SPDX-License-Identifier: MIT
// The register's commands, run as the real executable with a register of the test's own.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/check_character.h"
#include "platform/gbk_encoding.h"
#include "platform/workbook_reader.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "tests/support/gbk.h"
#include "tests/support/postgres.h"
#include "tests/support/program_result.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

using Result = testing::ProgramResult;

// Each test gets its own TempDir. run() and serve_for_a_second() start the built executable
// through the shell and return its exit code with the text it wrote to standard output and
// standard error, read back from the files out and err in that folder. A program ended by a signal
// gets exit code -1, which no expected code matches.
class RegisterCommands : public ::testing::Test {
  protected:
    // Runs the program with `args`, standard input from `input` when given.
    Result run(const std::string& args, const std::string& input = "") {
        // The input file is written even when empty, so the program always reads a file and meets
        // its end at once instead of waiting on the test's own standard input.
        write_file(dir / "in", input);
        // The arguments are joined unquoted, so the shell splits them at spaces; a value with a
        // space must carry its own quotes, as 'first run' and 'Green tea, 500 g' do below. DISPLAY
        // and WAYLAND_DISPLAY are removed so the program sees no graphical session, whatever the
        // test's environment holds.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    std::string(MARVANEL_EXECUTABLE) + " " + args + " <" +
                                    dir / "in" + " >" + dir / "out" + " 2>" + dir / "err";
        // std::system returns a wait status, decoded here with WIFEXITED and WEXITSTATUS.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                read_file(dir / "err")};
    }

    // The leading space lets this be appended to any argument string. The register is codes.db in
    // the test's folder, and register init puts its key, register.key, beside it.
    std::string reg() const { return " --register " + dir / "codes.db"; }

    // Starts the service on a free port, then stops it with SIGTERM a second later.
    Result serve_for_a_second(const std::string& args) {
        // Port 0 lets the system pick a free port. The program runs in the background; after one
        // second it gets SIGTERM, and wait hands its exit status on as the shell's own, so a clean
        // stop yields 0.
        const std::string command = "env -u DISPLAY " + std::string(MARVANEL_EXECUTABLE) +
                                    " serve --listen 127.0.0.1:0 " + args + " >" + dir / "out" +
                                    " 2>" + dir / "err" +
                                    " & pid=$!; sleep 1; kill -TERM $pid; wait $pid";
        // The whole line goes to bash -c inside single quotes, so args must hold no single quote.
        const int status = std::system(("bash -c '" + command + "'").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                read_file(dir / "err")};
    }

    // Makes `quantity` secure codes into their own file; returns its lines' text.
    std::string generate(int quantity, const std::string& name) {
        // A settings file that only turns [part2] off, written with CR LF line ends like the other
        // settings files here.
        write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
        // EXPECT rather than ASSERT: after a failed run the test still goes on with whatever the
        // file holds.
        const Result made = run("generate --settings " + dir / "set.ini" + " --secure --quantity " +
                                std::to_string(quantity) + " --output " + dir / name + reg());
        EXPECT_EQ(made.exit_code, 0) << made.err;
        return read_file(dir / name);
    }

    // The generated files end each line in CR LF, so the first line is the text before the first
    // CR; with no CR, npos takes the whole text.
    static std::string first_line(const std::string& text) {
        return text.substr(0, text.find('\r'));
    }

    // dir / name gives the path of name inside the folder as text that joins directly onto the
    // command strings.
    TempDir dir;
};

// The cases show that, given the layout's settings, verify takes a lowercased code with o for 0
// and l for 1 as the code issued, while without them that form is unknown.
TEST_F(RegisterCommands, VerifyReadsTypedCodesByTheirLayoutAndRefusesAWrongCheckCharacter) {
    // Readable characters with a check character: small letters, o for 0 and i or l for 1
    // can be read back, and the last character checks the rest.
    write_file(dir / "readable.ini",
               "[Sequence]\r\nSeq=no\r\n[Options]\r\nCheckCharacter=yes\r\n"
               "[part1]\r\ntype=3\r\nlong=10\r\n[part2]\r\nselect=no\r\n"
               "[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n");
    // Forty codes are made so that the scan below can find one with a 0 or a 1; the ASSERT after
    // it stops the test if none has one.
    ASSERT_EQ(run("generate --settings " + dir / "readable.ini" +
                  " --quantity 40 --output " + dir / "r.txt" + reg())
                  .exit_code,
              0);
    const std::string codes = read_file(dir / "r.txt");
    // A code with a 0 or a 1 in it, typed the way a buyer might misread it.
    std::string code;
    // Walks the lines: each runs from at to its CR, and at jumps past the next LF. The last line's
    // LF moves at to the text's size and ends the loop, so the file must end in a line end.
    for (std::size_t at = 0; at < codes.size(); at = codes.find('\n', at) + 1) {
        const std::string line = codes.substr(at, codes.find('\r', at) - at);
        // A 0 or 1 anywhere but the last character, the check character; the last such line found
        // is kept.
        if (line.find_first_of("01") < line.size() - 1) code = line;
    }
    ASSERT_FALSE(code.empty()) << codes;
    // The check character at the end is a capital or a digit, never misread.
    std::string typed;
    // Example: the body of a code A0B1Z becomes aobl, and its last character is added below
    // lowercased, giving aoblz.
    for (std::size_t k = 0; k + 1 < code.size(); ++k) {
        const char c = code[k];
        typed += c == '0' ? 'o' : c == '1' ? 'l' : static_cast<char>(std::tolower(c));
    }
    // Only the body is mapped; the check character is lowercased and nothing more.
    typed += static_cast<char>(std::tolower(code.back()));
    // A wrong check character that neither system takes, so the option alone catches it.
    std::string wrong = code;
    const std::string body = code.substr(0, code.size() - 1);
    for (const char c : std::string("0123456789")) {
        if (c != crockford_mod_33_32(body) && c != check_character(body)) wrong.back() = c;
    }
    // The check character of the readable layout is one of Crockford's 32.
    EXPECT_EQ(code.back(), crockford_mod_33_32(body));

    // The same settings file, given to verify, tells it how the codes were laid out.
    const std::string layout = " --settings " + dir / "readable.ini";
    // Exit 0 for genuine, 1 for unknown or invalid. The wrong check character is caught with the
    // layout or with --check-character alone, and reads as merely unknown with neither.
    const struct {
        const char* name;
        std::string args;
        int exit_code;
        std::string out;
    } cases[] = {
        {"as issued", "verify " + code, 0, code + "\tgenuine batch 1"},
        {"as typed, read by its layout", "verify " + typed + layout, 0,
         typed + "\tgenuine batch 1"},
        {"as typed, without the layout", "verify " + typed, 1, typed + "\tunknown\n"},
        {"a wrong check character", "verify " + wrong + layout, 1, wrong + "\tinvalid\n"},
        {"told by the option alone", "verify --check-character " + wrong, 1,
         wrong + "\tinvalid\n"},
        {"not checked unless told", "verify " + wrong, 1, wrong + "\tunknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run(c.args + reg());
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // Only the start is compared: a genuine verdict goes on with the code's line number, which
        // depends on the code chosen.
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    }
}

// Exit codes follow the worst answer: 0 when all codes are genuine, 1 when any is not or the
// register cannot be opened, 2 when the command is given wrongly, as with no code, - beside codes,
// or a server register without --register-key.
TEST_F(RegisterCommands, VerifySaysWhatEachCodeIsAndExitsByTheWorst) {
    const std::string codes = generate(30, "a.txt");
    // The table's header is pinned exactly; the new batch's row shows mode secure, 30 lines,
    // complete and active.
    const std::string table = run("batches" + reg()).out;
    EXPECT_EQ(table.substr(0, table.find('\n')),
              " batch  started                    mode           lines  outcome      state      "
              "made on     product");
    EXPECT_NE(table.find("secure            30  complete     active"), std::string::npos) << table;
    const std::string code = first_line(codes);
    // - reads the codes from standard input and may not share the command line with codes. A
    // SQLite register that is not there gives 1 and, as checked at the end, is not created.
    const struct {
        const char* name;
        std::string args;
        std::string input;
        int exit_code;
        std::string out;
    } cases[] = {
        {"genuine", "verify " + code, "", 0, code + "\tgenuine batch 1 line 1\n"},
        {"every line of the file from input", "verify -", codes, 0, ""},
        {"one unknown among genuine", "verify " + code + " NOT-A-CODE", "", 1,
         code + "\tgenuine batch 1 line 1\nNOT-A-CODE\tunknown\n"},
        {"no code", "verify", "", 2, ""},
        {"- beside codes", "verify - " + code, "", 2, ""},
        {"a register that is not there", "verify " + code + " --register " + dir / "none.db", "", 1,
         ""},
        {"a server register without its key file",
         "verify " + code + " --register postgresql://127.0.0.1:1/none", "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Adds the test's register only when the case names none of its own.
        const Result result =
            run(c.args + (c.args.find("--register") == std::string::npos ? reg() : ""), c.input);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // An empty expected output leaves the output unchecked.
        if (!c.out.empty()) {
            EXPECT_EQ(result.out, c.out);
        }
    }
    // Each code of the file is answered on its own line with its line number, counting from 1; the
    // loop ends on the final LF as above.
    const Result all = run("verify -" + reg(), codes);
    std::string expected;
    for (std::size_t at = 0, line = 1; at < codes.size(); at = codes.find('\n', at) + 1, ++line) {
        expected += codes.substr(at, codes.find('\r', at) - at) + "\tgenuine batch 1 line " +
                    std::to_string(line) + "\n";
    }
    EXPECT_EQ(all.out, expected);

    // The steps act in order on batch 1: suspended gives 1, resumed gives genuine again, recalled
    // gives 1 for good.
    const struct {
        const char* action;
        int exit_code;
        const char* verdict;
    } states[] = {{"suspend", 1, "suspended\n"},
                  {"resume", 0, "genuine batch 1 line 1\n"},
                  {"recall", 1, "recalled\n"}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.action);
        // Each batch action itself succeeds with exit 0.
        EXPECT_EQ(run(std::string("batch ") + s.action + " 1" + reg()).exit_code, 0);
        const Result result = run("verify " + code + reg());
        EXPECT_EQ(result.exit_code, s.exit_code);
        EXPECT_EQ(result.out, code + "\t" + s.verdict);
    }
    EXPECT_EQ(run("batch resume 1" + reg()).exit_code, 1) << "a recall is final";
    EXPECT_EQ(run("batch suspend 7" + reg()).exit_code, 1) << "no batch 7";
    // The verify run against none.db earlier left no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

// One answer per input line, in order, whatever the line holds; a line over 4 KiB is
// answered without being kept whole.
TEST_F(RegisterCommands, VerifyAnswersEveryInputLineOnce) {
    // Two codes, on the first and second lines of the file.
    const std::string codes = generate(2, "a.txt");
    const std::string first = first_line(codes);
    // The second code starts after the first code and its two-byte CR LF; for a 10-character first
    // code it spans from byte 12 to the next CR.
    const std::string second = codes.substr(first.size() + 2, codes.find('\r', first.size() + 2) -
                                                                   first.size() - 2);
    // Exactly 4096 bytes is still looked up and found unknown; 5000 bytes, and megabytes too, are
    // answered invalid with an empty code field.
    const std::string at_cap(4096, 'A');
    // A CR before the LF is dropped, blanks around a code are trimmed, a line of blanks is empty,
    // and a tab inside a code is echoed as ? so each answer holds one tab only.
    const struct {
        const char* name;
        std::string line;  // without its line end
        std::string answer;
    } lines[] = {
        {"genuine, CR LF", first + "\r", first + "\tgenuine batch 1 line 1"},
        {"blank", "", "\tempty"},
        {"blanks only", " \t ", "\tempty"},
        {"blanks around a code", "  " + second + " ", second + "\tgenuine batch 1 line 2"},
        {"unknown", "NOT-A-CODE", "NOT-A-CODE\tunknown"},
        {"a tab inside", "AB\tCD", "AB?CD\tinvalid"},
        {"4 KiB is still a code", at_cap + "\r", at_cap + "\tunknown"},
        {"over 4 KiB", std::string(5000, 'B'), "\tinvalid"},
        {"megabytes", std::string(3 << 20, 'C') + "\r", "\tinvalid"},
        {"after them all", first, first + "\tgenuine batch 1 line 1"},
        {"last, without a line end", "END", "END\tunknown"},
    };
    std::string input;
    std::string expected;
    for (const auto& l : lines) {
        // Every line but the last gets an LF, so the final line also tests input that ends without
        // a line end.
        input += l.line + (std::string(l.name).starts_with("last") ? "" : "\n");
        expected += l.answer + "\n";
    }
    const Result result = run("verify -" + reg(), input);
    // Exit 1, since some answers are not genuine.
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the first 400 bytes and
    // not megabytes of output.
    EXPECT_TRUE(result.out == expected) << result.out.substr(0, 400);
    // An empty argument, kept by the shell's quotes, is answered as empty.
    EXPECT_EQ(run("verify \"\"" + reg()).out, "\tempty\n");
}

// --continue-sequence numbers on after the highest number issued for the prefix, whatever
// the settings' start; without it every batch starts where the settings say.
TEST_F(RegisterCommands, AContinuedSequenceNumbersOnAcrossBatches) {
    // Writes a settings file named after the prefix, with the sequence starting at 999 and `more`
    // put into its [Sequence] section, and returns the option that uses it. With start=999 the
    // first number issued is 1000.
    const auto layout = [&](const std::string& prefix, const std::string& more = "") {
        write_file(dir / (prefix + ".ini"),
                   "[Sequence]\r\n" + more + "PrefixContent=" + prefix + "\r\nstart=999\r\n"
                   "[part1]\r\nlong=3\r\n[part2]\r\nselect=no\r\n[part3]\r\nselect=no\r\n"
                   "[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n");
        return " --settings " + dir / (prefix + ".ini");
    };
    // The sequence numbers of a run's lines, in order.
    const auto numbers = [&](const std::string& args) {
        // --output - with --lf writes the codes to standard output with LF line ends, as the
        // parser below expects.
        const Result made = run("generate --quantity 3 --output - --lf" + args + reg());
        EXPECT_EQ(made.exit_code, 0) << made.err;
        std::vector<int> out;
        // Each line is the two-letter prefix, the number, then a dash: ok1000-... gives 1000. The
        // parse relies on the prefix being two characters.
        for (std::size_t at = 0; at < made.out.size(); at = made.out.find('\n', at) + 1) {
            out.push_back(std::stoi(made.out.substr(at + 2, made.out.find('-', at) - at - 2)));
        }
        return out;
    };
    // The runs act in order on one register: the third, without the option, issues 1000 to 1002
    // again, and the fifth goes on after 1005, the highest, not after 1002, the latest.
    const struct {
        const char* name;
        std::string args;
        std::vector<int> expected;
    } runs[] = {
        {"a first batch continues from the start", layout("ok") + " --continue-sequence",
         {1000, 1001, 1002}},
        {"the second after the first", layout("ok") + " --continue-sequence", {1003, 1004, 1005}},
        {"without the option: from the start", layout("ok"), {1000, 1001, 1002}},
        {"another prefix keeps its own numbers", layout("mv") + " --continue-sequence",
         {1000, 1001, 1002}},
        {"after the highest, not the latest", layout("ok") + " --continue-sequence",
         {1006, 1007, 1008}},
    };
    for (const auto& r : runs) EXPECT_EQ(numbers(r.args), r.expected) << r.name;
    // Continue=yes in [Sequence] acts as the option does, going on after 1008.
    EXPECT_EQ(numbers(layout("ok", "Continue=yes\r\n")), (std::vector<int>{1009, 1010, 1011}))
        << "as set.ini asks";
    // Continuing needs the register, so with --no-register the command is refused with 2.
    EXPECT_EQ(run("generate --continue-sequence --no-register").exit_code, 2);
}

TEST_F(RegisterCommands, ImportRegistersAnEarlierFileAndCountsWhatItLeavesOut) {
    const std::string registered = generate(5, "a.txt");
    // A file made without the register: 4 new codes, one twice, one of batch 1, a blank line.
    const std::string old_file =
        "NEW-1\r\nNEW-2\r\nNEW-1\r\n" + first_line(registered) + "\r\n\r\nNEW-3\r\nNEW-4\r\n";
    write_file(dir / "old.txt", old_file);
    const Result imported = run("import " + dir / "old.txt" + reg());
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "batch 2: imported 4 codes from " + dir / "old.txt" +
                  "\nnot imported: 1 repeated within the file, 1 already registered\n"
                  "refused lines: 1 empty, 0 over 4 KiB, 0 not a code (a comma or quote, or no "
                  "防伪码 field)\n");
    // Line numbers are positions in the file, skipped lines included: NEW-4 is the seventh line
    // though only the fourth code imported.
    EXPECT_EQ(run("verify NEW-4" + reg()).out, "NEW-4\tgenuine batch 2 line 7\n");
    // The import is a batch of its own, with mode import and 4 lines.
    const Result json = run("batches --json" + reg());
    EXPECT_NE(json.out.find("\"batch\":2,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"mode\":\"import\""), std::string::npos);
    EXPECT_NE(json.out.find("\"lines\":4,"), std::string::npos);
}

// The 防伪码 field of each row of the program's own CSV file.
std::vector<std::string> csv_codes(const std::string& bytes) {
    std::vector<std::string> codes;
    for (std::size_t at = bytes.find('\n') + 1; at < bytes.size(); at = bytes.find('\n', at) + 1) {
        const std::size_t comma = bytes.find(',', at);
        codes.push_back(bytes.substr(comma + 1, bytes.find(',', comma + 1) - comma - 1));
    }
    return codes;
}

TEST_F(RegisterCommands, ImportTakesTheCodesOfOwnFilesAndRefusesWhatCannotBeACode) {
    // The prefix 批 goes in as GBK bytes, the encoding the other settings files here use.
    write_file(dir / "set.ini", "[Sequence]\r\nPrefixContent=" + testing::gbk("批") +
                                    "\r\n[part2]\r\nselect=no\r\n");
    // Secure codes: two exact runs in one tick of the clock would make the same ones.
    const std::string make =
        "generate --no-register --secure --quantity 4 --settings " + dir / "set.ini";
    // Without --encoding the CSV comes out in GBK, so its codes are turned into UTF-8 before they
    // are verified.
    ASSERT_EQ(run(make + " --format csv --output " + dir / "gbk.csv").exit_code, 0);
    ASSERT_EQ(run(make + " --format csv --encoding utf-8 --output " + dir / "utf8.csv").exit_code, 0);
    const std::string gbk_csv = read_file(dir / "gbk.csv");
    const std::string utf8_csv = read_file(dir / "utf8.csv");
    // The UTF-8 file begins with a BOM and the header 序号,防伪码.
    ASSERT_TRUE(utf8_csv.starts_with("\xEF\xBB\xBF序号,防伪码,")) << utf8_csv;
    // plain.txt: a BOM, BOM-1, a blank and a blanks-only line (2 empty), BOM-2, 4097 x's and 8 MiB
    // of z's (2 over 4 KiB), 4096 y's that still count, A,B and "C" (2 not a code), and BOM-3 with
    // no line end, so 4 codes are imported.
    write_file(dir / "plain.txt", "\xEF\xBB\xBF" "BOM-1\r\n\r\n  \r\nBOM-2\r\n" +
                                      std::string(4097, 'x') + "\r\n" + std::string(4096, 'y') +
                                      "\r\nA,B\r\n\"C\"\r\n" + std::string(8 << 20, 'z') + "\nBOM-3");
    // nothing.txt: two empty lines and a lone comma, so nothing can be imported.
    write_file(dir / "nothing.txt", "\r\n\n,\n");
    const std::string refusals = " not a code (a comma or quote, or no 防伪码 field)\n";
    // The cases run in order and each success takes the next batch number; importing gbk.csv again
    // finds all 4 codes registered and fails with 1.
    const struct {
        const char* name;
        std::string file;
        int exit_code;
        std::string report;  // standard output, or standard error when it fails
        std::vector<std::string> genuine;
    } cases[] = {
        {"own CSV in GBK", "gbk.csv", 0, "batch 1: imported 4 codes from " + dir / "gbk.csv" + "\n",
         csv_codes(platform::gbk_to_utf8(gbk_csv))},
        {"own CSV in UTF-8 with a BOM", "utf8.csv", 0,
         "batch 2: imported 4 codes from " + dir / "utf8.csv" + "\n", csv_codes(utf8_csv)},
        {"plain lines: BOM, blank, long, CSV-like", "plain.txt", 0,
         "batch 3: imported 4 codes from " + dir / "plain.txt" + "\nrefused lines: 2 empty, 2 over "
         "4 KiB, 2" + refusals,
         {"BOM-1", "BOM-2", "BOM-3", std::string(4096, 'y')}},
        {"the same file again", "gbk.csv", 1,
         "marvanel: nothing new imported from " + dir / "gbk.csv" +
             "\nmarvanel: not imported: 0 repeated within the file, 4 already registered\n",
         {}},
        {"nothing that can be a code", "nothing.txt", 1,
         "marvanel: nothing new imported from " + dir / "nothing.txt" +
             "\nmarvanel: refused lines: 2 empty, 0 over 4 KiB, 1" + refusals,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run("import " + dir / c.file + reg());
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        // A success reports on standard output, a failure on standard error.
        EXPECT_EQ(c.exit_code == 0 ? result.out : result.err, c.report);
        std::string codes;
        for (const std::string& code : c.genuine) codes += code + "\n";
        // Every code expected to be genuine verifies with 0; an empty list gives verify no lines,
        // which also exits 0.
        const Result verified = run("verify -" + reg(), codes);
        EXPECT_EQ(verified.exit_code, 0) << verified.out;
    }
    // The header row is no code, and a refused import leaves no empty batch behind.
    EXPECT_EQ(run("verify " + std::string("序号,防伪码,查询网址,批次") + reg()).out,
              "序号,防伪码,查询网址,批次\tunknown\n");
    const Result batches = run("batches --json" + reg());
    // Batches 1 to 3 came from the successes; the two failures after them left no batch 4.
    EXPECT_EQ(batches.out.find("\"batch\":4"), std::string::npos) << batches.out;
    EXPECT_NE(batches.out.find("\"batch\":3"), std::string::npos) << batches.out;
}

// Every code of a workbook the program made without the register, as a spreadsheet holds it.
TEST_F(RegisterCommands, ImportOfOwnWorkbookMakesEveryCodeGenuine) {
    // The workbook of 2500 codes is made without the register.
    write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
    ASSERT_EQ(run("generate --no-register --quantity 2500 --format xlsx --settings " +
                  dir / "set.ini" + " --output " + dir / "codes.xlsx")
                  .exit_code,
              0);
    std::string codes;
    int rows = 0;
    // Row 1 is the header, and each later row holds its code in the second cell, index 1. failed
    // holds a message only when reading fails.
    const auto failed = platform::read_workbook_rows(
        dir / "codes.xlsx", 4096, [&](const platform::WorkbookRow& row) {
            if (row.row > 1) codes += row.cells.at(1) + "\n";
            ++rows;
        });
    ASSERT_FALSE(failed) << *failed;
    // 2501 rows: the header and 2500 codes.
    ASSERT_EQ(rows, 2501);
    EXPECT_EQ(run("verify -" + reg(), codes).exit_code, 1) << "not registered yet";
    const Result imported = run("import " + dir / "codes.xlsx" + reg());
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_EQ(imported.out, "batch 1: imported 2500 codes from " + dir / "codes.xlsx" + "\n");
    const Result verified = run("verify -" + reg(), codes);
    EXPECT_EQ(verified.exit_code, 0) << verified.out.substr(0, 200);
    EXPECT_NE(verified.out.find("genuine batch 1 line 2500\n"), std::string::npos);
}

TEST_F(RegisterCommands, GenerateNamesItsBatchAndNoRegisterMakesNone) {
    write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
    const std::string base =
        "generate --settings " + dir / "set.ini" + " --quantity 3 --output " + dir / "codes.txt";
    const Result registered = run(base + reg());
    EXPECT_EQ(registered.exit_code, 0);
    // On success generate prints the output file's name on standard output and the batch on
    // standard error; with --no-register it writes nothing to standard error.
    EXPECT_EQ(registered.out, dir / "codes.txt" + "\n");
    EXPECT_EQ(registered.err, "marvanel: batch 1 registered\n");
    const Result unregistered = run(base + " --no-register");
    EXPECT_EQ(unregistered.exit_code, 0);
    EXPECT_EQ(unregistered.err, "");
    EXPECT_EQ(run(base + " --no-register" + reg()).exit_code, 2) << "the two exclude each other";
    // The table's batch column is six wide, so a row for batch 2 would start with five spaces and
    // a 2; none exists, since the second run made no batch.
    EXPECT_EQ(run("batches" + reg()).out.find("\n     2  "), std::string::npos);
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

TEST_F(RegisterCommands, BatchFactsAreKeptListedAndChangedOneAtATime) {
    // [Batch] sets Product and Note for the batches this file makes, given as GBK bytes.
    write_file(dir / "set.ini",
               "[Batch]\r\nProduct=\xBA\xEC\xB2\xE8\r\nNote=\xCA\xD4\xB2\xFA\r\n"  // 红茶, 试产
               "[part2]\r\nselect=no\r\n");
    const std::string base = "generate --settings " + dir / "set.ini" + " --quantity 3" + reg();
    ASSERT_EQ(run(base + " --output " + dir / "a.txt").exit_code, 0);
    // --product and --made-on override the settings for batch 2, whose note still comes from the
    // file.
    ASSERT_EQ(run(base + " --output " + dir / "b.txt" +
                  " --product 'Green tea, 500 g' --made-on 2026-11-30")
                  .exit_code,
              0);
    // batch set replaces only the note of batch 1.
    const Result set = run("batch set 1 --note 'first run'" + reg());
    ASSERT_EQ(set.exit_code, 0) << set.err;
    const Result json = run("batches --json" + reg());
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // Batch 1: the settings file's facts, dated today, its note replaced; batch 2: the options.
    const std::regex first(R"("batch":1,.*"product":"红茶","made_on":"\d{4}-\d\d-\d\d","note":"first run"\})");
    EXPECT_TRUE(std::regex_search(json.out, first)) << json.out;
    EXPECT_NE(json.out.find(R"("product":"Green tea, 500 g","made_on":"2026-11-30","note":"试产")"),
              std::string::npos)
        << json.out;
    // The text table shows made-on, the product and the note in brackets.
    const Result table = run("batches" + reg());
    EXPECT_NE(table.out.find("2026-11-30  Green tea, 500 g  (试产)\n"), std::string::npos)
        << table.out;
    // Refused with 2: set with nothing to change, an impossible date, a note on suspend, and a
    // made-on not in YYYY-MM-DD form; a batch that does not exist gives 1.
    const struct {
        std::string args;
        int exit_code;
    } refused[] = {
        {"batch set 1" + reg(), 2},
        {"batch set 1 --made-on 2026-02-30" + reg(), 2},
        {"batch suspend 1 --note x" + reg(), 2},
        {"batch set 9 --note x" + reg(), 1},
        {base + " --made-on 30.11.2026", 2},
    };
    for (const auto& c : refused) EXPECT_EQ(run(c.args).exit_code, c.exit_code) << c.args;
    EXPECT_EQ(run("batches --json" + reg()).out, json.out);  // nothing refused changed anything
}

// The files in the test's folder, with their bytes: what a reader must leave as it found it.
std::string folder_snapshot(const TempDir& dir) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "in" || name == "out" || name == "err") continue;
        all += name + "=" + read_file(entry.path().string()) + ";";
    }
    return all;
}

// Every reader refuses a register it cannot use with exit 1 and a message naming it, and
// makes nothing: no register, no key, no journal beside it.
TEST_F(RegisterCommands, ReadersRefuseAnUnusableRegisterAndMakeNothing) {
    // Each case prepares the folder with a shell command: true leaves it empty, : > makes an empty
    // codes.db, Python's sqlite3 makes a database with a table of its own, and the last makes a
    // real register and then opens its key to others.
    const struct {
        const char* name;
        std::string prepare;  // a shell command run in the folder first
        const char* says;
    } registers[] = {
        {"missing", "true", "register init"},
        {"empty file", ": > codes.db", "an empty file"},
        {"another program's database",
         "python3 -c \"import sqlite3; sqlite3.connect('codes.db').execute('CREATE TABLE t (a)')\"",
         "not a register"},
        {"key open to others",
         std::string(MARVANEL_EXECUTABLE) + " register init --register codes.db >/dev/null && "
                                            "chmod 644 register.key",
         "chmod 600"},
    };
    // verify - reads the code given on standard input; serve uses port 0.
    const char* readers[] = {"verify A7K2M9Q4X1", "verify -", "batches", "batch suspend 1",
                             "serve --listen 127.0.0.1:0"};
    for (const auto& r : registers) {
        SCOPED_TRACE(r.name);
        // The folder is emptied first, so no case sees what an earlier one left.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
        // The preparation must succeed, or the case would test nothing.
        ASSERT_EQ(std::system(("cd " + dir.path() + " && " + r.prepare).c_str()), 0);
        const std::string before = folder_snapshot(dir);
        for (const char* reader : readers) {
            SCOPED_TRACE(reader);
            const Result result = run(reader + reg(), "A7K2M9Q4X1\n");
            EXPECT_EQ(result.exit_code, 1) << result.err;
            // The message names the file at fault: the key in the last case, the register in the
            // others.
            EXPECT_NE(
                result.err.find(dir / (r.name == std::string("key open to others") ? "register.key"
                                                                                   : "codes.db")),
                std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
            // Compared after every reader, so any file made or changed points at the reader that
            // did it.
            EXPECT_EQ(folder_snapshot(dir), before);
        }
    }
}

// Counting a check writes: the service refuses a register file its user may only read,
// while verify still reads it. Root may write any file, so as root the program runs as
// nobody over a folder nobody owns and a register file root keeps.
TEST_F(RegisterCommands, ServeRefusesARegisterFileItCannotWrite) {
    const std::string code = first_line(generate(3, "a.txt"));
    // 0444: only root may still write the register.
    ASSERT_EQ(::chmod((dir / "codes.db").c_str(), 0444), 0);
    std::string as_user;
    // As root, the folder and every file but codes.db go to uid and gid 65534, and setpriv runs
    // the program as that user with no extra groups, so the register file is what it cannot write.
    if (::geteuid() == 0) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() != "codes.db") {
                ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // A service that wrongly starts is stopped, and fails the test, after 10 s.
    const std::string command = "timeout 10 " + as_user + std::string(MARVANEL_EXECUTABLE) + " %s" +
                                reg() + " >" + dir / "out" + " 2>" + dir / "err";
    const auto run_as = [&](const std::string& args) {
        std::string line = command;
        line.replace(line.find("%s"), 2, args);
        const int status = std::system(line.c_str());
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                      read_file(dir / "err")};
    };
    // serve refuses with 1 and names the register file.
    const Result served = run_as("serve --listen 127.0.0.1:0");
    EXPECT_EQ(served.exit_code, 1);
    EXPECT_NE(served.err.find(dir / "codes.db" + " cannot be written"), std::string::npos)
        << served.err;
    // verify reads the same file and finds the code genuine.
    const Result verified = run_as("verify " + code);
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    EXPECT_EQ(verified.out, code + "\tgenuine batch 1 line 1\n");
}

// A server database without the register's tables, such as a URL naming the wrong database:
// every reader refuses it and makes neither a table nor a key; register init makes both.
TEST_F(RegisterCommands, ReadersRefuseAServerDatabaseWithoutTheRegister) {
    MARVANEL_NEED_POSTGRES();
    testing::TestDatabase db;
    // The key file goes into the test's folder, so whether it was made can be checked later.
    const std::string server = " --register " + db.url() + " --register-key " + dir / "pg.key";
    // Counts the tables in the public schema through a connection of its own.
    const auto tables = [&] {
        registry::pg::Connection direct(db.url());
        return direct
            .exec(
                "SELECT count(*) FROM information_schema.tables"
                " WHERE table_schema = 'public'")
            .integer(0, 0);
    };
    // Every reader exits 1, names the database by its URL without the password, points to register
    // init, and never shows the whole URL.
    for (const char* reader :
         {"verify A7K2M9Q4X1", "batches", "batch recall 1", "serve --listen 127.0.0.1:0"}) {
        SCOPED_TRACE(reader);
        const Result result = run(reader + server);
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_NE(result.err.find(registry::pg::url_without_password(db.url())), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("register init"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(db.url()), std::string::npos) << "the password was shown";
    }
    // None of the readers made a table or the key file.
    EXPECT_EQ(tables(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "pg.key"));
    // register init makes the tables and the key file, after which batches reads the register.
    const Result made = run("register init" + server);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_GT(tables(), 0);
    EXPECT_EQ(run("batches" + server).exit_code, 0);

    // With a batch in it, a role that may only read still cannot serve: a check is a write.
    write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
    ASSERT_EQ(run("generate --settings " + dir / "set.ini" + " --quantity 3 --output " +
                  dir / "a.txt" + server)
                  .exit_code,
              0);
    // The process id keeps the role name apart from that of other runs.
    const std::string role = "reads_" + std::to_string(::getpid());
    {
        registry::pg::Connection admin(db.url());
        // The role may log in and has only SELECT on the tables.
        admin.exec(("CREATE ROLE " + role + " LOGIN PASSWORD 'pw-" + role + "'").c_str());
        admin.exec(("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role).c_str());
    }
    const std::size_t user = db.url().find("://") + 3;
    const std::string as_reader =
        db.url().substr(0, user) + role + ":pw-" + role + db.url().substr(db.url().find('@', user));
    // serve refuses the read-only role, since a check writes.
    const Result refused = run("serve --listen 127.0.0.1:0 --register " + as_reader +
                               " --register-key " + dir / "pg.key");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("cannot be written"), std::string::npos) << refused.err;
    EXPECT_EQ(run("verify " + first_line(read_file(dir / "a.txt")) + " --register " + as_reader +
                  " --register-key " + dir / "pg.key")
                  .exit_code,
              0)
        << "a role that may only read can verify";
}

TEST_F(RegisterCommands, RegisterInitMakesARegisterForTheReadersAndServeWantsABatch) {
    const Result made = run("register init" + reg());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // The first init says where the key is; the key is readable and writable by its owner only,
    // 0600.
    EXPECT_EQ(made.out, "register " + dir / "codes.db" + " made; its key is " +
                            dir / "register.key" + ": keep a copy of it apart from the register\n");
    EXPECT_EQ(std::filesystem::status(dir / "register.key").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string register_bytes = read_file(dir / "codes.db");
    // A second init on a ready register succeeds and leaves its bytes as they were.
    const Result again = run("register init" + reg());
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, "register " + dir / "codes.db" + " is ready\n");
    EXPECT_EQ(read_file(dir / "codes.db"), register_bytes);

    const Result listed = run("batches" + reg());
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(run("verify A7K2M9Q4X1" + reg()).out, "A7K2M9Q4X1\tunknown\n");

    // serve refuses a register with no batch unless given --allow-empty, and names that option.
    const Result empty = run("serve --listen 127.0.0.1:0" + reg());
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_NE(empty.err.find("holds no batch"), std::string::npos) << empty.err;
    EXPECT_NE(empty.err.find("--allow-empty"), std::string::npos) << empty.err;
    // Allowed, it starts and stops cleanly at SIGTERM.
    const Result allowed = serve_for_a_second("--allow-empty" + reg());
    EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("checking codes on http://127.0.0.1:"), std::string::npos)
        << allowed.err;
    // Once a batch exists, serve starts without the option.
    generate(3, "a.txt");
    const Result served = serve_for_a_second(reg());
    EXPECT_EQ(served.exit_code, 0) << served.err;
}

// Console accounts: the password from standard input, kept only as an argon2id hash with
// the interactive limits; each name once; removed by name.
TEST_F(RegisterCommands, ConsoleAccountsKeepOnlyAnArgon2idHashOfThePassword) {
    // Accounts live in the register, so it is made first.
    ASSERT_EQ(run("register init" + reg()).exit_code, 0);
    const std::string password = "correct horse 电池";
    // The steps run in order on one register: the taken name needs the first step, and the removal
    // needs the second account.
    const struct {
        const char* name;
        std::string args;
        std::string input;
        int exit_code;
        std::string says;
    } steps[] = {
        {"added", "console add-user maker --password-stdin", password + "\r\n", 0,
         "account maker added\n"},
        {"a name taken", "console add-user maker --password-stdin", "other\n", 1,
         "marvanel: account maker exists already in " + dir / "codes.db" + "\n"},
        {"an empty password", "console add-user empty --password-stdin", "\n", 1,
         "marvanel: an empty password is refused\n"},
        {"no terminal to ask on", "console add-user asked", "pw\n", 1,
         "marvanel: no terminal to ask for the password on; give it with --password-stdin\n"},
        {"a name with a space", "console add-user 'two words' --password-stdin", "pw\n", 2,
         "spaces"},
        {"a name nobody has", "console remove-user nobody", "", 1,
         "marvanel: no account nobody in " + dir / "codes.db" + "\n"},
        {"a register that is not there", "console add-user other --password-stdin --register " +
             dir / "none.db", "pw\n", 1, "no register here"},
        {"a second account", "console add-user 王五 --password-stdin", "pw2\n", 0,
         "account 王五 added\n"},
        {"removed", "console remove-user 王五", "", 0, "account 王五 removed\n"},
    };
    for (const auto& s : steps) {
        // Steps that name a register get no other.
        const bool named = s.args.find("--register") != std::string::npos;
        const Result result = run(named ? s.args : s.args + reg(), s.input);
        EXPECT_EQ(result.exit_code, s.exit_code) << s.name << ": " << result.err;
        // The expected text is searched in standard output after a success, in standard error
        // after a failure.
        EXPECT_NE((result.exit_code == 0 ? result.out : result.err).find(s.says), std::string::npos)
            << s.name << ": " << result.out << result.err;
    }
    // Opens the register directly to read the stored hashes; this reg hides the fixture's reg() in
    // the rest of the test.
    auto reg = registry::open_existing_register(dir / "codes.db");
    const std::optional<std::string> hash = reg->account_password_hash("maker");
    ASSERT_TRUE(hash.has_value());
    // The prefix pins argon2id, version 19, 64 MiB of memory, 2 passes and 1 lane, libsodium's
    // interactive limits.
    EXPECT_TRUE(hash->starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << *hash;
    // crypto_pwhash_str_verify returns 0 when the password matches; the input's CR LF was given
    // with it.
    EXPECT_EQ(crypto_pwhash_str_verify(hash->c_str(), password.data(), password.size()), 0)
        << "the line end is not part of the password";
    EXPECT_NE(crypto_pwhash_str_verify(hash->c_str(), "other", 5), 0);
    // The removed account and the refused empty password leave no hash.
    EXPECT_EQ(reg->account_password_hash("王五"), std::nullopt);
    EXPECT_EQ(reg->account_password_hash("empty"), std::nullopt);
    // Closes the register before its files are read as raw bytes.
    reg.reset();
    // Neither codes.db nor checks.db beside it holds the password's text.
    for (const char* file : {"codes.db", "checks.db"}) {
        EXPECT_EQ(read_file(dir / file).find("correct horse"), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace marvanel
