// SPDX-License-Identifier: MIT
#include "platform/profile_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/profile_text.h"
#include "tests/support/temp_dir.h"

namespace marvanel::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ProfileStore, MissingFileGivesTheDefaultAndTheFirstWriteCreatesIt) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    // A missing file is not an error for reading; the fallback comes back.
    EXPECT_EQ(read_profile_string(path, "s", "k", "fallback"), "fallback");
    EXPECT_FALSE(write_profile_string(path, "s", "k", "v"));
    // The file is created with the section header first and CRLF line ends.
    EXPECT_EQ(read_file(path), "[s]\r\nk=v\r\n");
    // Section and key match without regard to case, so S and K find what s and k wrote.
    EXPECT_EQ(read_profile_string(path, "S", "K", "fallback"), "v");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileStore, MalformedFilesNeverCrashTheReader) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    std::string garbage;
    // Each byte is the low 8 bits of i*7919, and because 7919 is odd every run of 256 consecutive
    // i gives every byte value once, so brackets, '=', CR, LF and NUL all occur.
    for (int i = 0; i < 1 << 16; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    // Besides the byte mix, the inputs are a 10 MiB key with no line end, NULs inside lines, and a
    // header followed by text on the same line; each must survive a read, take a write, and give
    // the new value back.
    const std::string inputs[] = {garbage, std::string(10 << 20, 'k') + "=v",
                                  std::string("[s]\0k=v\0", 8), "[s]k=v no line end"};
    for (const std::string& bytes : inputs) {
        write_file(path, bytes);
        (void)read_profile_string(path, "s", "k", "d");
        EXPECT_FALSE(write_profile_string(path, "s", "k", "new"));
        EXPECT_EQ(read_profile_string(path, "s", "k", "d"), "new");
    }
}

// Without write permission on the folder no temporary can be made next to set.ini, so two writes
// in a row must both report failure and leave the old text.
TEST(ProfileStore, WriteIntoAReadOnlyFolderFailsAndChangesNothing) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    write_file(path, "[s]\r\nk=old\r\n");
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Root ignores permissions, so the write is made by a child that gives up root first.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            const Outcome first = write_profile_string(path, "s", "k", "new");
            const Outcome second = write_profile_string(path, "s", "k", "newer");
            _exit(first && second && read_file(path) == "[s]\r\nk=old\r\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Two processes write different keys of one file at once; every key of both survives.
TEST(ProfileStore, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    // The comment line must still open the file after 1000 interleaved rewrites, so writers keep
    // foreign lines and their place.
    write_file(path, ";kept\r\n");
    constexpr int writes = 500;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            const std::string section = c == 0 ? "first" : "second";
            bool ok = true;
            for (int i = 0; i < writes; ++i) {
                // i % 50 cycles through k0 to k49, so key k is last written with value 450 + k,
                // the writes - 50 + k checked below; ok stays false after any failed write.
                ok = !write_profile_string(path, section, "k" + std::to_string(i % 50),
                                           std::to_string(i)) &&
                     ok;
            }
            // _exit skips the atexit handlers and destructors inherited from the parent, so the
            // child reports only through its exit status.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string content = read_file(path);
    // ";kept\r\n" is 7 bytes, hence the substr length.
    EXPECT_EQ(content.substr(0, 7), ";kept\r\n");
    for (const char* section : {"first", "second"}) {
        for (int k = 0; k < 50; ++k) {
            // find_profile_value parses the final text directly, so this check does not depend on
            // the store's own reader.
            EXPECT_EQ(find_profile_value(content, section, "k" + std::to_string(k)),
                      std::to_string(writes - 50 + k))
                << section << k;
        }
    }
}

// A writer killed at any moment leaves the old or the new file, never a torn one.
TEST(ProfileStore, KilledWriterLeavesAWholeFile) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    // Twenty 9000-byte values make a file of about 180 KB, large enough that a kill is likely to
    // land while a rewrite is under way.
    const std::string filler(9000, 'f');
    for (int k = 0; k < 20; ++k) {
        ASSERT_FALSE(write_profile_string(path, "big", "filler" + std::to_string(k), filler));
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        const pid_t child = fork();
        // The child loops forever rewriting the counter and never leaves this branch, so only the
        // kill ends it.
        if (child == 0) {
            for (int i = 0;; ++i)
                (void)write_profile_string(path, "big", "counter", std::to_string(i));
        }
        // The delay grows by 700 µs per attempt, from 1 ms to 14.3 ms, so kills fall at different
        // points of a save.
        usleep(static_cast<useconds_t>(1000 + attempt * 700));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        for (int k = 0; k < 20; ++k) {
            // Every filler value must be intact after each kill; a torn or truncated file would
            // lose the later ones.
            EXPECT_TRUE(read_profile_string(path, "big", "filler" + std::to_string(k), "") ==
                        filler)
                << attempt << " " << k;
        }
    }
}

}  // namespace
}  // namespace marvanel::platform

namespace marvanel::platform {
namespace {

// Runs `body` in a child that has given up root, so permissions apply; true when it
// returned true.
template <typename Body>
bool as_nobody(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 3 marks a failed attempt to give up root, apart from the body's own 1.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as failure, since WIFEXITED is then false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Counts the entries directly in a folder, links and sub-folders included, without descending into
// them.
std::size_t entries_in(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A symlink and a folder already sit at names a temporary might take. The save must not write
// through the link into victim, must still succeed, and must leave both names in place.
TEST(ProfileStore, TheTemporaryFileFollowsNoLinkAndLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    write_file(dir / "victim", "untouched");
    std::filesystem::create_symlink(dir / "victim", dir / "set.ini.tmp");
    std::filesystem::create_directory(dir / "set.ini.tmp.d");
    EXPECT_FALSE(write_profile_string(path, "s", "k", "v"));
    EXPECT_EQ(read_file(dir / "victim"), "untouched");
    EXPECT_EQ(read_file(path), "[s]\r\nk=v\r\n");
    EXPECT_EQ(entries_in(dir.path()), 4u);  // set.ini, victim and the two leftovers

    // A save that fails at the rename removes its temporary file.
    TempDir other;
    // set.ini is made a folder with a file in it, so renaming the finished temporary onto that
    // name fails and the write reports an error.
    std::filesystem::create_directory(other / "set.ini");
    write_file(other / "set.ini/inner", "");
    EXPECT_TRUE(write_profile_string(other / "set.ini", "s", "k", "v"));
    // Only the set.ini folder remains, so the temporary was removed after the failed rename.
    EXPECT_EQ(entries_in(other.path()), 1u);
}

// The link target is the relative path real/set.ini. The write must update that file and keep the
// link, which a rename onto the link's own path would replace with a regular file.
TEST(ProfileStore, ALinkedSettingsFileStaysALink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    write_file(dir / "real/set.ini", "[s]\r\nk=old\r\n");
    std::filesystem::create_symlink("real/set.ini", dir / "set.ini");
    EXPECT_FALSE(write_profile_string(dir / "set.ini", "s", "k", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "set.ini"));
    EXPECT_EQ(read_file(dir / "real/set.ini"), "[s]\r\nk=new\r\n");
}

// A 0444 file in a writable folder could be replaced by a rename, yet the write must fail with
// EACCES and leave the old text.
TEST(ProfileStore, AReadOnlySettingsFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    write_file(path, "[s]\r\nk=old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Outcome error = write_profile_string(path, "s", "k", "new");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EACCES);
    EXPECT_EQ(read_file(path), "[s]\r\nk=old\r\n");
}

// Mode 0222 lets the file be written but not read. Because a save rebuilds the whole file from its
// old text, a save that cannot read it would drop other=kept, so the write must fail.
TEST(ProfileStore, AnUnreadableSettingsFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    write_file(path, "[s]\r\nk=old\r\nother=kept\r\n");
    // The folder is opened to everyone so that only the file's own mode stands in the way of the
    // non-root child.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), 0222), 0);  // writable, but nobody may read it
    // The body returns true when the write reports an error.
    EXPECT_TRUE(as_nobody([&] { return write_profile_string(path, "s", "k", "new").has_value(); }));
    EXPECT_EQ(read_file(path), "[s]\r\nk=old\r\nother=kept\r\n");
}

TEST(ProfileStore, NoWriteWithoutTheLock) {
    TempDir dir;
    const std::string path = dir / "set.ini";
    write_file(path, "[s]\r\nk=old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // A folder that cannot be opened for reading is locked through a lock file instead.
    ASSERT_EQ(chmod(dir.path().c_str(), 0333), 0);
    // With folder mode 0333 the child may create files but not open the folder for reading, so
    // this save must succeed through the lock file.
    EXPECT_TRUE(as_nobody([&] { return !write_profile_string(path, "s", "k", "new"); }));
    EXPECT_EQ(read_file(path), "[s]\r\nk=new\r\n");
    // Where neither can be had, the save fails and the file stays as it was.
    ASSERT_EQ(chmod(dir.path().c_str(), 0111), 0);
    // The lock file the first save left is removed, so the second save would have to create one in
    // a folder it may not write.
    ASSERT_EQ(unlink((path + ".lock").c_str()), 0);
    EXPECT_TRUE(as_nobody([&] {
        const Outcome error = write_profile_string(path, "s", "k", "newer");
        return error && error->operation == "lock";
    }));
    // Permissions are restored so that the final read and TempDir's cleanup can reach the folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(read_file(path), "[s]\r\nk=new\r\n");
}

// Of the names in the table, only set.ini.a1B2c3 and set.ini.QWERTY count as leftovers, so an
// unlocked pass removes 2. The lock file, the other base name, the other suffixes and any link
// must stay.
TEST(ProfileStore, LeftoverTemporariesGoAtStartWhenNoSaveIsRunning) {
    TempDir dir;
    const std::string ini = dir / "set.ini";
    write_file(ini, "[a]\r\nk=v\r\n");
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"set.ini.a1B2c3", true},   {"set.ini.QWERTY", true},  {"set.ini.backup", false},
        {"set.ini.Ab12", false},    {"set.ini.Ab12cd3", false}, {"other.ini.a1B2c3", false},
        {"set.ini.lock", false},
    };
    // A save in progress holds the lock: nothing may go then.
    for (const bool locked : {true, false}) {
        // The files are written at the start of each pass so that both passes see the same set.
        for (const auto& f : files) write_file(dir / f.name, "[a]\r\n");
        std::filesystem::create_symlink(ini, dir / "set.ini.Zz9Zz9");  // links stay
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        if (locked) {
            // An exclusive flock on the folder descriptor stands for a save in progress;
            // remove_leftover_temporaries must then remove nothing and return 0.
            ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        }
        const int removed = remove_leftover_temporaries(ini);
        ::close(folder);
        EXPECT_EQ(removed, locked ? 0 : 2);
        for (const auto& f : files) {
            // A file must still exist when the lock was held, or when it is not one of the
            // leftovers.
            EXPECT_EQ(std::filesystem::exists(dir / f.name), locked || !f.removed) << f.name;
        }
        // The link is kept although its name looks like the removed ones, and it is removed
        // afterwards so the next pass's create_symlink does not fail on an existing name.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "set.ini.Zz9Zz9"));
        EXPECT_EQ(read_file(ini), "[a]\r\nk=v\r\n");
        std::filesystem::remove(dir / "set.ini.Zz9Zz9");
    }
}

}  // namespace
}  // namespace marvanel::platform
