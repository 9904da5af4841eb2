// SPDX-License-Identifier: MIT
// The window and `marvanel generate` register into one register at once.
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/control_names.h"
#include "registry/open_register.h"
#include "tests/ui/window_fixture.h"

namespace marvanel {
namespace {

using testing::WindowTest;

// Splits on '\n', strips the '\r' of a CRLF ending and drops empty lines, so a final line break
// adds no entry.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// One zone of three digits and no sequence: 1,000 codes, of which each side takes 450, so
// both draw codes the other may hold. No code is issued twice, and each is its own batch's.
TEST_F(WindowTest, WindowAndGenerateTogetherIssueNoCodeTwice) {
    // Sequence off and zones 0, 2, 3 and 4 deselected leave only zone 1. Its index 3 is "3",
    // giving three digits, so 1,000 possible codes.
    start();
    button(control::sequence_off)->click();
    for (const int n : {0, 2, 3, 4}) button(control::zones[n].select)->click();
    QComboBox* length = list(control::zones[1].length);  // "0" to "40"
    length->setCurrentIndex(3);
    // setCurrentIndex alone does not emit `activated`, which Qt sends only for a user's pick, so
    // it is emitted by hand for the window to react.
    emit length->activated(3);
    edit(control::quantity)->setText("450");

    const std::string other = dir / "other.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child runs the command-line generator on the same set.ini and register while the
    // parent's window runs.
    if (child == 0) {
        const std::string settings = dir / "set.ini";
        const std::string reg = dir / "codes.db";
        execl(MARVANEL_EXECUTABLE, MARVANEL_EXECUTABLE, "generate", "--settings",
              settings.c_str(), "--quantity", "450", "--register", reg.c_str(), "--output",
              other.c_str(), "--quiet", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test process's exit
        // handlers a second time.
        _exit(127);
    }
    // This is the generate button, clicked while the child may still be writing, so both runs draw
    // from the register at once.
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The window hands its finished file to the desktop once, and that path is the one read below.
    ASSERT_EQ(opened.size(), 1u);

    auto reg = registry::open_or_make_register(dir / "codes.db");
    std::set<std::string> all;
    std::set<std::int64_t> batches;
    // Each file must hold 450 lines, each line must be found in the register, and all of a file's
    // lines must share one batch.
    for (const std::string& file : {opened[0], other}) {
        const std::vector<std::string> lines = lines_of(testing::read_file(file));
        ASSERT_EQ(lines.size(), 450u) << file;
        all.insert(lines.begin(), lines.end());
        std::set<std::int64_t> of_file;
        for (const std::string& line : lines) {
            const auto found = reg->look_up(reg->code_key().hash(line));
            ASSERT_TRUE(found.has_value()) << line;
            of_file.insert(found->batch);
        }
        EXPECT_EQ(of_file.size(), 1u) << "every line of a file is its own batch's";
        batches.insert(of_file.begin(), of_file.end());
    }
    // 900 distinct codes out of 900 lines means neither side repeated a code, and two batches
    // means each run recorded its own.
    EXPECT_EQ(all.size(), 900u);
    EXPECT_EQ(batches.size(), 2u);
}

}  // namespace
}  // namespace marvanel
