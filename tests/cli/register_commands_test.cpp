// SPDX-License-Identifier: MIT
// The register's commands, run as the real executable with a register of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/program_result.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

using Result = testing::ProgramResult;

class RegisterCommands : public ::testing::Test {
  protected:
    // Runs the program with `args`, standard input from `input` when given.
    Result run(const std::string& args, const std::string& input = "") {
        write_file(dir / "in", input);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    std::string(MARVANEL_EXECUTABLE) + " " + args + " <" +
                                    dir / "in" + " >" + dir / "out" + " 2>" + dir / "err";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                read_file(dir / "err")};
    }

    std::string reg() const { return " --register " + dir / "codes.db"; }

    // Makes `quantity` secure codes into their own file; returns its lines' text.
    std::string generate(int quantity, const std::string& name) {
        write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
        const Result made = run("generate --settings " + dir / "set.ini" + " --secure --quantity " +
                                std::to_string(quantity) + " --output " + dir / name + reg());
        EXPECT_EQ(made.exit_code, 0) << made.err;
        return read_file(dir / name);
    }

    static std::string first_line(const std::string& text) {
        return text.substr(0, text.find('\r'));
    }

    TempDir dir;
};

TEST_F(RegisterCommands, VerifyReadsTypedCodesByTheirLayoutAndRefusesAWrongCheckCharacter) {
    // Readable characters with a check character: small letters, o for 0 and i or l for 1
    // can be read back, and the last character checks the rest.
    write_file(dir / "readable.ini",
               "[Sequence]\r\nSeq=no\r\n[Options]\r\nCheckCharacter=yes\r\n"
               "[part1]\r\ntype=3\r\nlong=10\r\n[part2]\r\nselect=no\r\n"
               "[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n");
    ASSERT_EQ(run("generate --settings " + dir / "readable.ini" +
                  " --quantity 40 --output " + dir / "r.txt" + reg())
                  .exit_code,
              0);
    const std::string codes = read_file(dir / "r.txt");
    // A code with a 0 or a 1 in it, typed the way a buyer might misread it.
    std::string code;
    for (std::size_t at = 0; at < codes.size(); at = codes.find('\n', at) + 1) {
        const std::string line = codes.substr(at, codes.find('\r', at) - at);
        if (line.find_first_of("01") < line.size() - 1) code = line;
    }
    ASSERT_FALSE(code.empty()) << codes;
    // The check character at the end is a capital or a digit, never misread.
    std::string typed;
    for (std::size_t k = 0; k + 1 < code.size(); ++k) {
        const char c = code[k];
        typed += c == '0' ? 'o' : c == '1' ? 'l' : static_cast<char>(std::tolower(c));
    }
    typed += static_cast<char>(std::tolower(code.back()));
    std::string wrong = code;
    wrong.back() = wrong.back() == '7' ? '8' : '7';

    const std::string layout = " --settings " + dir / "readable.ini";
    const struct {
        const char* name;
        std::string args;
        int exit_code;
        std::string out;
    } cases[] = {
        {"as issued", "verify " + code, 0, "genuine batch 1"},
        {"as typed, read by its layout", "verify " + typed + layout, 0, "genuine batch 1"},
        {"as typed, without the layout", "verify " + typed, 1, "unknown\n"},
        {"a wrong check character", "verify " + wrong + layout, 1, "invalid\n"},
        {"told by the option alone", "verify --check-character " + wrong, 1, "invalid\n"},
        {"not checked unless told", "verify " + wrong, 1, "unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run(c.args + reg());
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    }
}

TEST_F(RegisterCommands, VerifySaysWhatEachCodeIsAndExitsByTheWorst) {
    const std::string codes = generate(30, "a.txt");
    const std::string table = run("batches" + reg()).out;
    EXPECT_EQ(table.substr(0, table.find('\n')),
              " batch  started                    mode           lines  outcome      state      "
              "made on     product");
    EXPECT_NE(table.find("secure            30  complete     active"), std::string::npos) << table;
    const std::string code = first_line(codes);
    const struct {
        const char* name;
        std::string args;
        std::string input;
        int exit_code;
        std::string out;
    } cases[] = {
        {"genuine", "verify " + code, "", 0, "genuine batch 1 line 1\n"},
        {"every line of the file from input", "verify -", codes, 0, ""},
        {"one unknown among genuine", "verify " + code + " NOT-A-CODE", "", 1,
         "genuine batch 1 line 1\nunknown\n"},
        {"no code", "verify", "", 2, ""},
        {"- beside codes", "verify - " + code, "", 2, ""},
        {"a register that is not there", "verify " + code + " --register " + dir / "none.db", "", 1,
         ""},
        {"a server register without its key file",
         "verify " + code + " --register postgresql://127.0.0.1:1/none", "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result =
            run(c.args + (c.args.find("--register") == std::string::npos ? reg() : ""), c.input);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        if (!c.out.empty()) {
            EXPECT_EQ(result.out, c.out);
        }
    }
    const Result all = run("verify -" + reg(), codes);
    std::string expected;
    for (int line = 1; line <= 30; ++line)
        expected += "genuine batch 1 line " + std::to_string(line) + "\n";
    EXPECT_EQ(all.out, expected);

    const struct {
        const char* action;
        int exit_code;
        const char* verdict;
    } states[] = {{"suspend", 1, "suspended\n"},
                  {"resume", 0, "genuine batch 1 line 1\n"},
                  {"recall", 1, "recalled\n"}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.action);
        EXPECT_EQ(run(std::string("batch ") + s.action + " 1" + reg()).exit_code, 0);
        const Result result = run("verify " + code + reg());
        EXPECT_EQ(result.exit_code, s.exit_code);
        EXPECT_EQ(result.out, s.verdict);
    }
    EXPECT_EQ(run("batch resume 1" + reg()).exit_code, 1) << "a recall is final";
    EXPECT_EQ(run("batch suspend 7" + reg()).exit_code, 1) << "no batch 7";
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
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
                  "\nnot imported: 1 repeated within the file, 1 already registered\n");
    EXPECT_EQ(run("verify NEW-4" + reg()).out, "genuine batch 2 line 7\n");
    const Result json = run("batches --json" + reg());
    EXPECT_NE(json.out.find("\"batch\":2,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"mode\":\"import\""), std::string::npos);
    EXPECT_NE(json.out.find("\"lines\":4,"), std::string::npos);
}

TEST_F(RegisterCommands, GenerateNamesItsBatchAndNoRegisterMakesNone) {
    write_file(dir / "set.ini", "[part2]\r\nselect=no\r\n");
    const std::string base =
        "generate --settings " + dir / "set.ini" + " --quantity 3 --output " + dir / "codes.txt";
    const Result registered = run(base + reg());
    EXPECT_EQ(registered.exit_code, 0);
    EXPECT_EQ(registered.out, dir / "codes.txt" + "\n");
    EXPECT_EQ(registered.err, "marvanel: batch 1 registered\n");
    const Result unregistered = run(base + " --no-register");
    EXPECT_EQ(unregistered.exit_code, 0);
    EXPECT_EQ(unregistered.err, "");
    EXPECT_EQ(run(base + " --no-register" + reg()).exit_code, 2) << "the two exclude each other";
    EXPECT_EQ(run("batches" + reg()).out.find("\n     2  "), std::string::npos);
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

TEST_F(RegisterCommands, BatchFactsAreKeptListedAndChangedOneAtATime) {
    write_file(dir / "set.ini",
               "[Batch]\r\nProduct=\xBA\xEC\xB2\xE8\r\nNote=\xCA\xD4\xB2\xFA\r\n"  // 红茶, 试产
               "[part2]\r\nselect=no\r\n");
    const std::string base = "generate --settings " + dir / "set.ini" + " --quantity 3" + reg();
    ASSERT_EQ(run(base + " --output " + dir / "a.txt").exit_code, 0);
    ASSERT_EQ(run(base + " --output " + dir / "b.txt" +
                  " --product 'Green tea, 500 g' --made-on 2026-11-30")
                  .exit_code,
              0);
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
    const Result table = run("batches" + reg());
    EXPECT_NE(table.out.find("2026-11-30  Green tea, 500 g  (试产)\n"), std::string::npos)
        << table.out;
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

}  // namespace
}  // namespace marvanel
