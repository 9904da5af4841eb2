// SPDX-License-Identifier: MIT
// The real executable's command line, run as a child process with no display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/workbook_reader.h"
#include "tests/support/gbk.h"
#include "tests/support/program_result.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

using Result = testing::ProgramResult;

// Each test gets its own temporary folder, dir. run sends the program's standard output and error
// into dir/out and dir/err and reads them back, so a test runs the program once at a time.
class CommandLine : public ::testing::Test {
  protected:
    // Messages in English unless a test asks for another locale, whatever the caller's is.
    CommandLine() {
        ::setenv("LANG", "C.UTF-8", 1);
        // LC_ALL and LC_MESSAGES would override LANG, and LANGUAGE can change the message
        // language, so all three are removed and LANG alone decides.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    }

    // Runs the program with `args` through the shell; `pipe_into` follows a "|" when given.
    // A run registers only where a test names the register: the program's own folder is
    // shared by every test.
    Result run(const std::string& args, const std::string& pipe_into = "",
               const std::string& lang = "C.UTF-8") {
        // A batch run that names no register gets --no-register added: "generate --quantity 5"
        // runs as "generate --quantity 5 --no-register", while "generate --register x.db" stays as
        // given.
        const bool unregistered = (args.starts_with("--batch") || args.starts_with("generate")) &&
                                  args.find("--register") == std::string::npos;
        // With pipefail, a failure of the program counts even when the command after "|" succeeds.
        // The display variables are removed so the program cannot open a window, and the locale
        // variables are removed so the LANG set here for each run decides the messages.
        const std::string command =
            "set -o pipefail; env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE "
            "-u LC_ALL -u LC_MESSAGES LANG=" + lang + " " +
            std::string(MARVANEL_EXECUTABLE) + " " + args + (unregistered ? " --no-register" : "") +
            " 2>" +
            dir / "err" + (pipe_into.empty() ? "" : " | " + pipe_into) + " >" + dir / "out";
        // The whole command sits inside single quotes for bash -c, so arguments may carry double
        // quotes but never a single quote. A child ended by a signal reports exit code -1.
        const int status = std::system(("bash -c '" + command + "'").c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                read_file(dir / "err")};
    }

    // A settings file; lines are numbered and have no random part unless `zones` says.
    std::string settings(const std::string& zones = "select=no") {
        // Turns the sequence on, with prefix ok and start 999, which the tests see as a first line
        // "ok1000-" with the default connector. Each zone gets the zones text, so the default
        // "select=no" leaves no random part.
        std::string text = "[Sequence]\r\nSeq=yes\r\nPrefixContent=ok\r\nstart=999\r\n";
        for (int n = 1; n <= 5; ++n) text += "[part" + std::to_string(n) + "]\r\n" + zones + "\r\n";
        write_file(dir / "set.ini", text);
        return "--batch --settings " + dir / "set.ini";
    }

    TempDir dir;
};

TEST_F(CommandLine, StandardOutputCarriesTheSameBytesAsAFile) {
    // Each line is "ok", four digits, "-" and CR LF, which makes 9 bytes. The 250 lines run from
    // 1000 to 1249, so the width stays at four digits and the output is 2250 bytes.
    const Result to_file = run(settings() + " --quantity 250 --output " + dir / "codes.txt");
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, dir / "codes.txt" + "\n");  // the path of the file written
    EXPECT_EQ(to_file.err, "");                        // no terminal: nothing but errors
    const Result piped = run(settings() + " --quantity 250 --output -");
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, read_file(dir / "codes.txt"));
    EXPECT_EQ(piped.out.substr(0, 18), "ok1000-\r\nok1001-\r\n");
    EXPECT_EQ(piped.out.size(), 250u * 9);
}

// The settings hold 批 in GBK and no Seq or start key, so the defaults apply: the sequence is on
// and starts at 999. Default output is GBK with CR LF; --encoding utf-8 turns the prefix back into
// UTF-8, and --lf drops the CR.
TEST_F(CommandLine, EncodingAndLineEnds) {
    write_file(dir / "set.ini", "[Sequence]\r\nPrefixContent=" + testing::gbk("批") +
                                    "\r\n[part1]\r\nselect=no\r\n[part2]\r\nselect=no\r\n"
                                    "[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n"
                                    "[part5]\r\nselect=no\r\n");
    const std::string base = "--batch --settings " + dir / "set.ini" + " --quantity 2 --output -";
    EXPECT_EQ(run(base).out, testing::gbk("批") + "1000-\r\n" + testing::gbk("批") + "1001-\r\n");
    // The encoding name is accepted in any case, with or without the hyphen.
    for (const char* name : {"utf-8", "utf8", "UTF-8", "Utf8"}) {
        EXPECT_EQ(run(base + " --encoding " + name + " --lf").out, "批1000-\n批1001-\n") << name;
    }
    EXPECT_EQ(run(base + " --encoding GBK").out, run(base).out);
}

// Turns on one zone with long=1, so each code ends in one random digit after the sequence number.
// The CheckUrl template puts the code into the address column.
TEST_F(CommandLine, CsvAndTheCheckCharacter) {
    std::string text = "[Sequence]\r\nPrefixContent=" + testing::gbk("批") +
                       "\r\n[Register]\r\nCheckUrl=https://e.cn/c/{code}\r\n";
    for (int n = 2; n <= 5; ++n) text += "[part" + std::to_string(n) + "]\r\nselect=no\r\n";
    write_file(dir / "set.ini", text + "[part1]\r\nlong=1\r\n");  // one digit
    const std::string base = "generate --settings " + dir / "set.ini" + " --quantity 2 --output -";
    const struct {
        const char* name;
        std::string args;
        std::string out;  // # stands for the zone's digit
    } cases[] = {
        {"csv in GBK", " --format csv",
         testing::gbk("序号,防伪码,查询网址,批次") + "\r\n1," + testing::gbk("批") +
             "1000-#,https://e.cn/c/%E6%89%B91000-#,\r\n2," + testing::gbk("批") +
             "1001-#,https://e.cn/c/%E6%89%B91001-#,\r\n"},
        {"csv in UTF-8 with a BOM", " --format csv --encoding utf-8",
         "\xEF\xBB\xBF序号,防伪码,查询网址,批次\r\n1,批1000-#,https://e.cn/c/%E6%89%B91000-#,\r\n"
         "2,批1001-#,https://e.cn/c/%E6%89%B91001-#,\r\n"},
        {"txt stays as it was", " --format txt --encoding utf-8 --lf", "批1000-#\n批1001-#\n"},
        {"a check character", " --check-character --encoding utf-8 --lf",
         "批1000-#@\n批1001-#@\n"},  // @ stands for the check digit
    };
    // Compares byte by byte, accepting any decimal digit where the expected text has # or @. The
    // CSV address carries the code percent-encoded as UTF-8, 批 as %E6%89%B9, even in the GBK file.
    // The UTF-8 CSV starts with a byte order mark.
    for (const auto& c : cases) {
        const Result result = run(base + c.args);
        ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
        ASSERT_EQ(result.out.size(), c.out.size()) << c.name << ": " << result.out;
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            const char want = c.out[i];
            const char got = result.out[i];
            if (want == '#' || want == '@') {
                EXPECT_TRUE(got >= '0' && got <= '9') << c.name << ": " << result.out;
            } else {
                EXPECT_EQ(got, want) << c.name << " at " << i << ": " << result.out;
            }
        }
        if (std::string(c.name) == "a check character") {
            // 1000 + digit d: the MOD 11-10 digit over "1000" and d.
            for (const std::string& line : {result.out.substr(3, 7), result.out.substr(14, 7)}) {
                // A worked case: for "1000-0" the '-' is skipped and p goes 10, 2, 4, 8, 5, 10, so
                // the check digit is (11 - 10) % 10 = 1. The two substrings skip the three UTF-8
                // bytes of 批 and take "1000-#@" from each line.
                int p = 10;
                for (char ch : line.substr(0, 6)) {
                    if (ch == '-') continue;
                    // A sum of 0 counts as 10 before doubling.
                    int sum = (p + (ch - '0')) % 10;
                    p = (2 * (sum == 0 ? 10 : sum)) % 11;
                }
                EXPECT_EQ(line.back() - '0', (11 - p) % 10) << line;
            }
        }
    }
    // An unknown format is a usage error and exits 2; xlsx to standard output is a refused run and
    // exits 1.
    EXPECT_EQ(run(base + " --format xls").exit_code, 2);
    // A workbook is written whole at the end, so never to standard output.
    const Result workbook = run(base + " --format xlsx");
    EXPECT_EQ(workbook.exit_code, 1);
    EXPECT_NE(workbook.err.find("only be written to a file"), std::string::npos) << workbook.err;
}

// The batch's facts reach a workbook as columns of their own.
TEST_F(CommandLine, AWorkbookShowsTheBatchsProductAndDateMade) {
    // Only zone 1 is on, with one digit. Everything else, the sequence included, comes from the
    // table's defaults.
    std::string text = "[part1]\r\nlong=1\r\n";
    for (int n = 2; n <= 5; ++n) text += "[part" + std::to_string(n) + "]\r\nselect=no\r\n";
    write_file(dir / "set.ini", text);
    const std::string book = dir / "codes.xlsx";
    const Result result = run("generate --no-register --settings " + dir / "set.ini" +
                              " --quantity 2 --format xlsx --product 绿茶 --made-on 2026-12-01"
                              " --output " + book);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::vector<std::string>> rows;
    // read_workbook_rows calls back once per row and returns an error only on failure. The book
    // must hold a header and two code rows, each with the product and date columns after 批次.
    const auto failed = platform::read_workbook_rows(
        book, 4096, [&](const platform::WorkbookRow& row) { rows.push_back(row.cells); });
    ASSERT_FALSE(failed) << *failed;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"序号", "防伪码", "查询网址", "批次", "产品名称",
                                                 "生产日期"}));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 6u);
        EXPECT_EQ(rows[r][4], "绿茶");
        EXPECT_EQ(rows[r][5], "2026-12-01");
    }
}

// Every failure here exits 1, with nothing on standard output and one exact line on standard
// error. /dev/zero and a FIFO are refused as settings files with Invalid argument instead of being
// read.
TEST_F(CommandLine, FailuresSayWhyAndExitWithOne) {
    const struct {
        const char* name;
        std::string args;
        std::string error;
    } cases[] = {
        {"no folder", settings() + " --quantity 5 --output " + dir / "missing/codes.txt",
         "marvanel: failed: cannot open " + dir / "missing/codes.txt" +
             " (No such file or directory)\n"},
        {"settings file missing", "generate --quantity 5 --settings " + dir / "nonexistent.ini",
         "marvanel: cannot read the settings file " + dir / "nonexistent.ini" +
             " (No such file or directory)\n"},
        {"settings file is a folder", "generate --quantity 5 --settings " + dir.path(),
         "marvanel: cannot read the settings file " + dir.path() + " (Is a directory)\n"},
        {"settings file is a device", "generate --quantity 5 --settings /dev/zero",
         "marvanel: cannot read the settings file /dev/zero (Invalid argument)\n"},
        {"settings file is a FIFO",
         "generate --quantity 5 --settings " + dir / "fifo",
         "marvanel: cannot read the settings file " + dir / "fifo" + " (Invalid argument)\n"},
        {"the layout too, with a missing file", "settings --settings " + dir / "nonexistent.ini",
         "marvanel: cannot read the settings file " + dir / "nonexistent.ini" +
             " (No such file or directory)\n"},
        {"quiet still says why", settings() + " --quiet --quantity 5 --output " + dir / "no/c.txt",
         "marvanel: failed: cannot open " + dir / "no/c.txt" + " (No such file or directory)\n"},
    };
    // The FIFO is made before any case runs; the cases above only build strings.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& c : cases) {
        const Result result = run(c.args);
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_TRUE(result.out.empty()) << c.name;
        EXPECT_EQ(result.err, c.error) << c.name;
    }
    // With the sequence on, the two digits of every zone still give 100^5 lines; off, 100.
    write_file(dir / "set.ini",
               "[Sequence]\r\nSeq=no\r\n[part1]\r\nlong=2\r\n[part2]\r\n"
               "select=no\r\n[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n"
               "[part5]\r\nselect=no\r\n");
    // 101 is one more than the layout's 100 and is refused before any output. A quantity of
    // exactly 100 runs to standard output and exits 0.
    const Result space = run("--batch --settings " + dir / "set.ini" + " --quantity 101");
    EXPECT_EQ(space.exit_code, 1);
    EXPECT_EQ(space.err, "marvanel: this layout can make at most 100 different codes\n");
    EXPECT_EQ(run("--batch --settings " + dir / "set.ini" + " --quantity 100 --output -").exit_code,
              0);
}

// Every message line is in the locale's language: Chinese under zh_CN, else English;
// CLI11's own parse errors and the run's refusals included.
TEST_F(CommandLine, MessagesFollowTheLocale) {
    // The sequence is off and there is one two-digit zone, so at most 100 codes, for the "a run
    // refused" case.
    write_file(dir / "small.ini",
               "[Sequence]\r\nSeq=no\r\n[part1]\r\nlong=2\r\n[part2]\r\nselect=no\r\n"
               "[part3]\r\nselect=no\r\n[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n");
    const std::string missing = dir / "none.ini";
    const std::string absent = dir / "absent.db";
    // Most exit-2 cases end with this hint in the run's language. The serve and batch set checks,
    // and the exit-1 cases, have none.
    const std::string usage_en = "Usage: marvanel COMMAND [OPTIONS]; try 'marvanel --help'.\n";
    const std::string usage_zh = "用法：marvanel 命令 [选项]；详见“marvanel --help”。\n";
    const struct {
        const char* name;
        std::string args;
        int exit_code;
        std::string english;
        std::string chinese;
    } cases[] = {
        {"our own check", "generate --quantity 10k", 2,
         "marvanel: --quantity: takes a whole number from 1 to 2147483647, not '10k'\n" + usage_en,
         "marvanel: --quantity：只接受 1 到 2147483647 的整数，而不是“10k”\n" + usage_zh},
        {"a word option", "generate --format xls", 2,
         "marvanel: --format: takes txt, csv, xlsx, pdf, not 'xls'\n" + usage_en,
         "marvanel: --format：只接受 txt、csv、xlsx、pdf，而不是“xls”\n" + usage_zh},
        {"an unknown command", "frob", 2, "marvanel: unknown command 'frob'\n" + usage_en,
         "marvanel: 未知的命令“frob”\n" + usage_zh},
        {"CLI11: two options that exclude each other", "generate --secure --exact", 2,
         "marvanel: --secure cannot be given with --exact\n" + usage_en,
         "marvanel: --secure 不能与 --exact 同用\n" + usage_zh},
        {"CLI11: a value missing", "settings --settings", 2,
         "marvanel: --settings needs a value\n" + usage_en,
         "marvanel: --settings 需要一个值\n" + usage_zh},
        {"CLI11: an argument too many", "batches extra", 2,
         "marvanel: not expected: extra\n" + usage_en, "marvanel: 多余的参数：extra\n" + usage_zh},
        {"a file that cannot be read", "settings --settings " + missing, 1,
         "marvanel: cannot read the settings file " + missing + " (No such file or directory)\n",
         "marvanel: 无法读取设置文件 " + missing + "（没有那个文件或目录）\n"},
        {"a run refused", "generate --no-register --quantity 101 --settings " + dir / "small.ini",
         1, "marvanel: this layout can make at most 100 different codes\n",
         "marvanel: 此设置最多只能生成 100 个不重复的防伪码\n"},
        {"a register that is not there: its kind and location, no English detail",
         "batches --register " + absent, 1,
         "marvanel: register " + absent +
             ": no register here (No such file or directory); name another with --register, or "
             "make one with: marvanel register init --register " + absent + "\n",
         "marvanel: 找不到登记册，" + absent + "\n"},
        {"serve's own check", "serve --listen nowhere", 2,
         "marvanel: --listen takes ADDR:PORT, e.g. 127.0.0.1:8080, not 'nowhere'\n",
         "marvanel: --listen 只接受“地址:端口”，例如 127.0.0.1:8080，而不是“nowhere”\n"},
        {"batch set without a fact", "batch set 1", 2,
         "marvanel: batch set needs --product, --made-on or --note\n",
         "marvanel: batch set 需要 --product、--made-on 或 --note\n"},
        {"a console account's name with a space", "console add-user \"two words\"", 2,
         "marvanel: NAME: an account name is UTF-8 text without spaces or control characters\n" +
             usage_en,
         "marvanel: NAME：账户名须为不含空格和控制字符的 UTF-8 文字\n" + usage_zh},
        {"import of a file that is not there", "import " + missing + " --register " + dir / "i.db",
         1, "marvanel: cannot read the code file " + missing + " (No such file or directory)\n",
         "marvanel: 无法读取防伪码文件 " + missing + "（没有那个文件或目录）\n"},
    };
    // Each case runs twice, under C.UTF-8 and under zh_CN.UTF-8. The exit code must match, and
    // standard error must be the exact text of that language.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result english = run(c.args);
        EXPECT_EQ(english.exit_code, c.exit_code);
        EXPECT_EQ(english.err, c.english);
        const Result chinese = run(c.args, "", "zh_CN.UTF-8");
        EXPECT_EQ(chinese.exit_code, c.exit_code);
        EXPECT_EQ(chinese.err, c.chinese);
    }
}

// What the register commands report on standard output, each language on a register of its
// own, step by step.
TEST_F(CommandLine, RegisterReportsFollowTheLocale) {
    // Three lines and an empty one: A-1, A-2 and a repeated A-1. Import therefore reports 2 codes,
    // 1 repeated within the file and 1 empty line.
    write_file(dir / "old.txt", "A-1\r\nA-2\r\nA-1\r\n\r\n");
    const std::string file = dir / "old.txt";
    // The steps run in order on one register. The first init makes the register and its key, and
    // the second finds it ready. Import then makes batch 1, which the later batch steps change. %R
    // and %K mark the register and key paths.
    const struct {
        std::string args;
        std::string english;
        std::string chinese;
    } steps[] = {
        {"register init", "register %R made; its key is %K: keep a copy of it apart from the register\n",
         "登记册 %R 已建立；其密钥为 %K：请另存一份副本，与登记册分开保管\n"},
        {"register init", "register %R is ready\n", "登记册 %R 已可使用\n"},
        {"import " + file,
         "batch 1: imported 2 codes from " + file +
             "\nnot imported: 1 repeated within the file, 0 already registered\n"
             "refused lines: 1 empty, 0 over 4 KiB, 0 not a code (a comma or quote, or no 防伪码 "
             "field)\n",
         "批次 1：已从 " + file + " 导入 2 个防伪码\n未导入：文件内重复 1 个，已登记过 0 个\n"
         "拒收的行：空行 1 个，超过 4 KiB 的 0 个，不是防伪码的 0 个（含逗号或引号，或没有防伪码一栏）\n"},
        {"batch set 1 --product Tea --made-on 2026-12-01",
         "batch 1: product \"Tea\", made on 2026-12-01, note \"\"\n",
         "批次 1：产品“Tea”，生产日期 2026-12-01，备注“”\n"},
        {"batch suspend 1", "batch 1: suspended\n", "批次 1：已暂停\n"},
        {"batch recall 1", "batch 1: recalled\n", "批次 1：已召回\n"},
    };
    // Replaces every %R and %K with the folder's register and key paths, looping until no mark is
    // left.
    const auto with = [](std::string text, const std::string& folder) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%R", folder + "/codes.db"},
                                          {"%K", folder + "/register.key"}}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    };
    // Each language gets a folder of its own, so its first init always makes a new register and
    // batch numbering starts at 1.
    for (const char* lang : {"C.UTF-8", "zh_CN.UTF-8"}) {
        const bool chinese = std::string(lang) == "zh_CN.UTF-8";
        const std::string folder = dir / lang;
        std::filesystem::create_directories(folder);
        const std::string db = folder + "/codes.db";
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(lang) + ": " + step.args);
            const Result result = run(step.args + " --register " + db, "", lang);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(result.out, with(chinese ? step.chinese : step.english, folder));
        }
    }
}

// Bad usage exits 2 with empty standard output, an error starting "marvanel: " and the usage hint
// last. --quantity with no command counts as an unknown option.
TEST_F(CommandLine, BadUsageExitsWithTwoAndNeverOpensAWindow) {
    const std::string hint = "Usage: marvanel COMMAND [OPTIONS]; try 'marvanel --help'.\n";
    const struct {
        std::string args;
        std::string first_error_line;  // empty: only checked to start with "marvanel: "
    } cases[] = {
        {"-V", "marvanel: unknown option '-V'"},
        {"--quantty 5", "marvanel: unknown option '--quantty'"},
        {"--quantity 5", "marvanel: unknown option '--quantity'"},
        {"frobnicate", "marvanel: unknown command 'frobnicate'"},
        {"generate --bogus", ""},
        {"--batch --secure --exact", ""},
        {"--batch --encoding latin1", ""},
        {"--batch --quantity", ""},
        {"generate extra-word", ""},
        {"settings --quantity 5", ""},
    };
    for (const auto& c : cases) {
        const Result result = run(c.args);
        EXPECT_EQ(result.exit_code, 2) << c.args << result.err;
        EXPECT_TRUE(result.out.empty()) << c.args;
        EXPECT_TRUE(result.err.starts_with("marvanel: ")) << c.args << result.err;
        EXPECT_TRUE(result.err.ends_with(hint)) << c.args << result.err;
        if (!c.first_error_line.empty()) {
            EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_error_line) << c.args;
        }
    }
    // --help and --version succeed and print to standard output.
    const Result help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    for (const char* part : {"generate", "settings", "Examples:", "Exit status:"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(run("--version").out.substr(0, 9), "marvanel ");
}

// The quantity takes only decimal digits from 1 to 2147483647. Grouping, suffixes, exponents,
// signs, hex, 0, -5 and 2147483648 all exit 2. The escaped spaces reach the program as single
// arguments, "2 000" and " 5".
TEST_F(CommandLine, QuantityIsAPlainWholeDecimalNumber) {
    for (const char* quantity : {"5,000", "10k", "2\\ 000", "1_000", "1e3", "3abc", "abc", "0",
                                 "-5", "2147483648", "99999999999", "+5", "0x10", "\\ 5"}) {
        const Result result = run(settings() + " --output - --quantity " + quantity);
        EXPECT_EQ(result.exit_code, 2) << quantity;
        EXPECT_TRUE(result.out.empty()) << quantity;
    }
    // Leading zeros are allowed: "007" makes seven lines of 9 bytes, 63 bytes in all.
    for (const char* quantity : {"7", "007"}) {
        const Result result = run(settings() + " --output - --quantity " + quantity);
        EXPECT_EQ(result.exit_code, 0) << quantity << result.err;
        EXPECT_EQ(result.out.size(), 7u * 9) << quantity;
    }
}

TEST_F(CommandLine, QuietPrintsNothingOnSuccess) {
    // --quiet drops the path that a successful run prints, so both streams stay empty.
    const Result result = run(settings() + " --quiet --quantity 5 --output " + dir / "c.txt");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "c.txt").size(), 5u * 9);
}

// Zone 1's long=3 and type=1 are list indexes that read back as 4 letters, and Thelettertype
// type=1 reads as capital. start=1 shows as 02, two digits wide for 50 codes, the same way
// start=999 gives 1000 above.
TEST_F(CommandLine, SettingsShowsTheLayoutInWords) {
    write_file(dir / "set.ini",
               "[Sequence]\r\nSeq=yes\r\nPrefixContent=MV\r\nstart=1\r\n"
               "[Options]\r\nCheckCharacter=yes\r\n"
               "[GenerationNumber]\r\nNumber=50\r\n[Thelettertype]\r\ntype=1\r\n"
               "[part1]\r\nlong=3\r\ntype=1\r\nPrefixContent=A\r\nPrefix=yes\r\n"
               "[part2]\r\nselect=no\r\n[part3]\r\nselect=no\r\n"
               "[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n");
    const Result words = run("settings --settings " + dir / "set.ini");
    ASSERT_EQ(words.exit_code, 0) << words.err;
    for (const char* line : {"sequence:    prefix \"MV\", numbers from 02, 2 digits wide\n",
                             "zone 1:      prefix \"A\", 4 letters\n", "zone 2:      off\n",
                             "letter case: capital\n", "quantity:    50\n",
                             "mode:        secure\n",
                             "check:       an ISO/IEC 7064 check character ends every code\n",
                             "code space:  331776 random parts (18.3 bits)\n"}) {
        EXPECT_NE(words.out.find(line), std::string::npos) << line << "\n" << words.out;
    }
    const std::size_t sample = words.out.find("sample:      MV02-A");
    ASSERT_NE(sample, std::string::npos) << words.out;
    // MV02-A, four capital letters and the MOD 37-36 character: 11 characters.
    EXPECT_EQ(words.out.find('\n', sample) - sample, std::string("sample:      ").size() + 11)
        << words.out;
    const Result json = run("settings --json --settings " + dir / "set.ini");
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // The JSON form holds the same layout as fields. Only fragments are checked, so other fields
    // may come before or after them.
    EXPECT_NE(json.out.find(R"("zones":[{"zone":1,"selected":true,"prefix":"A","length":4,)"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(R"("quantity":50,"mode":"secure","check_character":true)"),
              std::string::npos)
        << json.out;
}

// head -1 takes the first line and closes the pipe. With 2000000000 codes the numbers are ten
// digits wide, so the line is "ok0000001000-". The program must then end with 0 and print nothing,
// and pipefail lets that 0 show.
TEST_F(CommandLine, AClosedPipeEndsTheRunQuietly) {
    const Result result = run(settings() + " --quantity 2000000000 --output -", "head -1");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok0000001000-\r\n");
    EXPECT_EQ(result.err, "");
}

// Unlike a closed standard output, a named output whose reader leaves is a failed write, giving
// exit 1 and a "cannot write" message. head -c 15 reads one 15-byte line, and wait $! returns the
// program's own status.
TEST_F(CommandLine, ANamedFifoWhoseReaderLeavesIsABatchCutShort) {
    const std::string fifo = dir / "labels";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader takes one line and goes; the run must not call that a finished batch.
    const std::string command = "bash -c '" + std::string(MARVANEL_EXECUTABLE) + " " +
                                settings() + " --no-register --quantity 2000000000 --output " +
                                fifo + " 2>" + dir / "err" + " & head -c 15 " + fifo +
                                " >/dev/null; wait $!'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = read_file(dir / "err");
    EXPECT_TRUE(err.starts_with("marvanel: failed: cannot write " + fifo)) << err;
}

TEST_F(CommandLine, InterruptAndTerminateLeaveWholeLines) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // Standard output into a file: no disk check, so any machine can start the run.
        const std::string codes = dir / ("codes" + std::to_string(signal) + ".txt");
        // exec replaces sh with the program, so the pid from fork is the program's own and the
        // signal reaches it directly.
        const std::string command = "exec " + std::string(MARVANEL_EXECUTABLE) + " " + settings() +
                                    " --quantity 2000000000 --output - --no-register >" + codes + " 2>" +
                                    dir / "err";
        const pid_t child = fork();
        // The child execs sh; exit 127 marks a failed exec.
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits up to 20 s for the first bytes, so the signal lands while the run is under way.
        while (!std::filesystem::exists(codes) || std::filesystem::file_size(codes) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_file(dir / "err");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // A run stopped by a signal exits with 128 plus the signal's number: 130 for SIGINT, 143
        // for SIGTERM.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const std::string bytes = read_file(codes);
        const std::size_t line_bytes = 15;  // "ok" + 10 digits + "-" + CR LF
        // A line cut part way would leave a size that is not a multiple of 15, or an ending other
        // than CR LF.
        EXPECT_EQ(bytes.size() % line_bytes, 0u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        // The true count of whole lines.
        const std::string err = read_file(dir / "err");
        // The reported count must be the number of lines actually in the file; for example, 3000
        // bytes give 200.
        const std::string count = std::to_string(bytes.size() / line_bytes);
        EXPECT_EQ(err.rfind("marvanel: not finished: stopped, standard output holds " + count +
                                " codes after ",
                            0),
                  0u)
            << err;
    }
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

// Waits up to 10 s for the child; its exit code, or -1 (and the child killed) when it would
// not end.
int wait_briefly(pid_t child) {
    // Polls with WNOHANG every 5 ms instead of blocking, so a child that ignores the stop cannot
    // hang the test. Past the deadline the child is killed and reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal rather than an exit also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For each kind of stall and each signal, the program must still stop within wait_briefly's 10 s,
// exit with 128 plus the signal and report how many codes it wrote.
TEST_F(CommandLine, AStalledOutputDoesNotHoldOffAStop) {
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Called only to write dir/set.ini; the returned arguments are unused.
    settings();
    for (const bool fifo : {true, false}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            // A FIFO nobody opens for reading, or a pipe whose reader (this test) never reads.
            int stalled[2];
            ASSERT_EQ(pipe(stalled), 0);
            // When the FIFO is the output, standard output is still the stalled pipe. With "-",
            // the codes go into that pipe, which fills once nothing reads it.
            const std::string output = fifo ? dir / "fifo" : "-";
            const std::string err = dir / "err";
            const pid_t child = fork();
            if (child == 0) {
                // The child's standard output becomes the pipe's write end, its read end is
                // closed, and standard error goes to dir/err.
                dup2(stalled[1], 1);
                close(stalled[0]);
                if (!freopen(err.c_str(), "w", stderr)) _exit(126);
                const std::string set_ini = dir / "set.ini";
                execl(MARVANEL_EXECUTABLE, "marvanel", "generate", "--settings", set_ini.c_str(),
                      "--quantity", "2000000000", "--output", output.c_str(), "--no-register",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            // The parent keeps only the read end and never reads from it.
            close(stalled[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // stalled by now
            kill(child, signal);
            EXPECT_EQ(wait_briefly(child), 128 + signal) << fifo << ": " << read_file(err);
            close(stalled[0]);
            const std::string said = read_file(err);
            EXPECT_EQ(said.rfind("marvanel: not finished: stopped, ", 0), 0u) << said;
            // Nobody opens the FIFO for reading, so no code reaches it and the report must say 0.
            if (fifo) {
                EXPECT_NE(said.find(" holds 0 codes"), std::string::npos) << said;
            }
        }
    }
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

// Each case adds its lines to a fixed layout and checks both the words form and the JSON form of
// settings. An empty stored part is a first start, with every option at its default.
TEST_F(CommandLine, SettingsShowTheFileItMakesAndTheCheckAddress) {
    const std::string layout = "[Sequence]\r\nSeq=yes\r\nPrefixContent=ok\r\nstart=999\r\n"
                               "[Connector]\r\nConnect=no\r\n"
                               "[part1]\r\nselect=no\r\n[part2]\r\nselect=no\r\n[part3]\r\n"
                               "select=no\r\n[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n";
    const struct {
        std::string name;
        std::string stored;
        std::vector<std::string> lines;  // in the words
        std::string json;                // in the JSON
    } cases[] = {
        {"first start", "",
         {"format:      txt\n", "encoding:    GBK\n", "line end:    CR LF\n",
          "address:     none"},
         R"("format":"txt","encoding":"GBK","line_end":"CR LF","check_url":null,)"
         R"("check_url_problem":null,"example_address":null})"},
        {"UTF-8 CSV with an address",
         "[Options]\r\nFileFormat=csv-utf8\r\n[Register]\r\nCheckUrl=https://c.example/c/{code}\r\n",
         {"format:      csv\n", "encoding:    UTF-8\n",
          "address:     https://c.example/c/{code}\n",
          "example:     https://c.example/c/ok1000\n"},
         R"("example_address":"https://c.example/c/ok1000"})"},
        {"a workbook", "[Options]\r\nFileFormat=xlsx\r\n",
         {"format:      xlsx\n", "address:     none"},
         R"("format":"xlsx","encoding":null,"line_end":null,)"},
        {"label sheets with a wrong address",
         "[Options]\r\nFileFormat=pdf\r\n[Labels]\r\nRows=8\r\n"
         "[Register]\r\nCheckUrl=https://c.example/c/{CODE}\r\n",
         {"format:      pdf\n", "labels:      A4, 4 columns x 8 rows, margins 10 mm",
          "CheckUrl=https://c.example/c/{CODE} 无法使用"},
         R"("format":"pdf","encoding":null,"line_end":null,"labels":"A4, 4 columns x 8 rows)"},
    };
    // The same set.ini is rewritten for each case. csv-utf8 shows as csv in UTF-8, and a workbook
    // or PDF has no encoding or line end. The example address puts the first code, ok1000, in
    // place of {code}.
    for (const auto& c : cases) {
        write_file(dir / "set.ini", layout + c.stored);
        const Result words = run("settings --settings " + dir / "set.ini");
        ASSERT_EQ(words.exit_code, 0) << c.name << words.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(words.out.find(line), std::string::npos) << c.name << ": " << line << "\n"
                                                               << words.out;
        }
        const Result json = run("settings --json --settings " + dir / "set.ini");
        EXPECT_NE(json.out.find(c.json), std::string::npos) << c.name << "\n" << json.out;
    }
}

// A CheckUrl without a lower-case {code} is refused for csv and pdf with exit 1, before the output
// file exists. The settings hold nothing else, so the layout is the table's defaults.
TEST_F(CommandLine, AWrongCheckAddressRefusesACsvOrPdfRunBeforeAnyFile) {
    for (const std::string format : {"csv", "pdf"}) {
        write_file(dir / "set.ini", "[Register]\r\nCheckUrl=https://c.example/c/\r\n");
        const Result refused = run("generate --settings " + dir / "set.ini" + " --format " +
                                   format + " --quantity 5 --output " + dir / "codes");
        EXPECT_EQ(refused.exit_code, 1) << format;
        EXPECT_EQ(refused.err,
                  "marvanel: 查询网址 [Register] CheckUrl=https://c.example/c/ 无法使用："
                  "须含一处 {code}（小写），代表每个防伪码\n")
            << format;
        EXPECT_FALSE(std::filesystem::exists(dir / "codes")) << format;
    }
    // A text file holds no address: the same settings make one.
    EXPECT_EQ(run("generate --settings " + dir / "set.ini" + " --quantity 5 --output " +
                  dir / "codes")
                  .exit_code,
              0);
}

}  // namespace
}  // namespace marvanel
