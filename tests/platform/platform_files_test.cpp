// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/system_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <filesystem>
#include <thread>

#include "platform/directory.h"
#include "platform/exclusive_file.h"
#include "platform/gbk_encoding.h"
#include "platform/shared_file.h"
#include "tests/support/gbk.h"
#include "tests/support/temp_dir.h"

namespace marvanel::platform {
namespace {

using testing::gbk;
using testing::TempDir;

// Exercises the platform file layer against the real file system. It covers directory tests and
// one-level creation, shared append files and owner-only creation, and whole and line-bounded
// writes to files, pipes and FIFOs under a stop token. It also covers memory and disk headroom and
// GBK conversion. Fallible calls return an optional OsError, a variant of SharedFile or OsError,
// or a Written holding a byte count and an optional error, so success is checked as an empty error
// and failures by their errno text. TempDir supplies a fresh folder for each test that needs one.
TEST(Directory, TestsAndCreatesOneLevel) {
    TempDir dir;
    testing::write_file(dir / "file", "x");
    EXPECT_TRUE(is_directory(dir.path()));
    EXPECT_FALSE(is_directory(dir / "file"));
    EXPECT_FALSE(is_directory(dir / "missing"));
    // The result is an optional error, so EXPECT_FALSE is the success check and a repeat on an
    // existing folder gives EEXIST's text.
    EXPECT_FALSE(create_directory(dir / "data"));
    EXPECT_TRUE(is_directory(dir / "data"));
    const auto exists = create_directory(dir / "data");
    ASSERT_TRUE(exists);
    EXPECT_EQ(exists->reason(), "File exists");
    EXPECT_TRUE(create_directory(dir / "a/b"));  // one level only
}

TEST(SharedFile, OpensWithoutTruncatingAndAppendsAtTheCurrentEnd) {
    TempDir dir;
    const std::string path = dir / "codes.txt";
    testing::write_file(path, "old\r\n");
    auto first = open_shared(path);
    auto second = open_shared(path);  // a second opener at the same time
    ASSERT_TRUE(std::holds_alternative<SharedFile>(first));
    ASSERT_TRUE(std::holds_alternative<SharedFile>(second));
    // Writes alternate between two independent handles yet land in call order after the old text,
    // which holds only if each write goes to the file's current end rather than to each handle's
    // own offset.
    EXPECT_FALSE(write_all(std::get<SharedFile>(first), "a\r\n"));
    EXPECT_FALSE(write_all(std::get<SharedFile>(second), "b\r\n"));
    EXPECT_FALSE(write_all(std::get<SharedFile>(first), "c\r\n"));
    EXPECT_FALSE(std::get<SharedFile>(first).close());
    EXPECT_EQ(testing::read_file(path), "old\r\na\r\nb\r\nc\r\n");

    // A missing parent folder is not made; the open fails with ENOENT's text.
    const auto missing_folder = open_shared(dir / "none/codes.txt");
    ASSERT_TRUE(std::holds_alternative<OsError>(missing_folder));
    EXPECT_EQ(std::get<OsError>(missing_folder).reason(), "No such file or directory");
}

// Under umask 0 all three ways of making a file must give mode 0600, so the owner-only mode cannot
// come from the umask; an existing file's mode must not be reset.
TEST(SharedFile, ACodeFileIsMadeForItsOwnerAloneAndAnOldOneKeepsItsMode) {
    TempDir dir;
    // A default stop_token has no stop state, so open_output never sees a stop request here.
    const std::stop_token no_stop;
    struct Case {
        const char* name;
        std::function<std::variant<SharedFile, OsError>(const std::string&)> open;
    };
    const Case cases[] = {
        {"created alone", create_exclusive},
        {"opened to append", open_shared},
        {"named as output", [&](const std::string& path) { return open_output(path, no_stop); }},
    };
    // Even a umask that lets everything through makes no file others can read.
    const mode_t old_umask = ::umask(0);
    for (const Case& k : cases) {
        const std::string path = dir / (std::string(k.name) + ".txt");
        auto opened = k.open(path);
        ASSERT_TRUE(std::holds_alternative<SharedFile>(opened)) << k.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600U) << k.name;
    }
    // The file is made and set to 0640 before open_shared sees it, so this half checks that
    // opening leaves an existing file's mode alone.
    const std::string shared = dir / "label-software.txt";
    testing::write_file(shared, "");
    ::chmod(shared.c_str(), 0640);
    ASSERT_TRUE(std::holds_alternative<SharedFile>(open_shared(shared)));
    ::umask(old_umask);
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U) << "a file the user made keeps the mode they gave it";
}

TEST(SharedFile, FullDiskIsReported) {
    // /dev/full opens for writing but fails every write with ENOSPC, giving a real full-disk error
    // without filling a disk.
    auto full = open_shared("/dev/full");
    ASSERT_TRUE(std::holds_alternative<SharedFile>(full));
    const auto error = write_all(std::get<SharedFile>(full), "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason(), "No space left on device");
}

// Lines of ten bytes, LF ended.
std::string ten_byte_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "123456789\n";
    return lines;
}

// write_lines must not stay blocked in a full pipe once a stop is requested, and it must stop only
// at a line end.
TEST(WriteLines, AStalledPipeGivesWayToAStopAtALineEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const SharedFile reader(ends[0], "pipe");
    const SharedFile writer(ends[1], "pipe");
    // A reader that takes 25,005 bytes and then stops reading, with the pipe full.
    std::thread slow_reader([&] {
        char buffer[5001];
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Each round fills the whole 5001-byte buffer, so five rounds take exactly 25,005
            // bytes, the lower bound checked below; n <= 0 ends the reader when the pipe closes or
            // fails.
            for (std::size_t got = 0; got < sizeof buffer;) {
                const ssize_t n = ::read(reader.fd(), buffer, sizeof buffer - got);
                if (n <= 0) return;
                got += static_cast<std::size_t>(n);
            }
        }
    });
    std::stop_source stop;
    // The stop comes 400 ms in, well after the reader's five 20 ms pauses, so by then the writer
    // is most likely blocked on a pipe nobody drains.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        stop.request_stop();
    });
    // The 100,000 lines of ten bytes are 1,000,000 bytes, far more than the reader takes plus what
    // the pipe holds, so the call can only return through the stop.
    const Written written = write_lines(writer, ten_byte_lines(100'000), stop.get_token());
    stopper.join();
    slow_reader.join();
    EXPECT_FALSE(written.error);
    EXPECT_EQ(written.bytes % 10, 0u);  // the stop came between lines
    // Everything the reader drained must have been written, and falling short of 1,000,000 shows
    // the call returned through the stop rather than by finishing.
    EXPECT_GE(written.bytes, 25'005u);
    EXPECT_LT(written.bytes, 1'000'000u);
}

TEST(WriteLines, AReaderThatGoesAwayGivesBrokenPipe) {
    // SIGPIPE is ignored so that writing to a pipe with no reader gives EPIPE instead of killing
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ::close(ends[0]);
    const SharedFile writer(ends[1], "pipe");
    const Written written = write_lines(writer, ten_byte_lines(3), {});
    ASSERT_TRUE(written.error);
    EXPECT_EQ(written.error->code, EPIPE);
    // The very first write fails, so the count stays 0 and the error carries the errno.
    EXPECT_EQ(written.bytes, 0u);
}

// open_output on a FIFO must give up when stopped while no reader is present, and once a reader
// exists it must give a write-only descriptor.
TEST(OpenOutput, AFifoIsOpenedWriteOnlyOnceItHasAReader) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stop;
    // The stop is requested before the call, so the open has to notice it while there is still no
    // reader.
    stop.request_stop();
    // No reader, and asked to stop: nothing opened and nothing wrong.
    auto unread = open_output(fifo, stop.get_token());
    ASSERT_TRUE(std::holds_alternative<SharedFile>(unread));
    EXPECT_FALSE(std::get<SharedFile>(unread).is_open());

    // O_NONBLOCK lets this read end open with no writer present, and once it is open the FIFO has
    // a reader for open_output.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto read = open_output(fifo, {});
    ASSERT_TRUE(std::holds_alternative<SharedFile>(read));
    const SharedFile& file = std::get<SharedFile>(read);
    ASSERT_TRUE(file.is_open());
    // Masking with O_ACCMODE and O_NONBLOCK and expecting exactly O_WRONLY checks both that the
    // access mode is write-only and that O_NONBLOCK is clear on the returned descriptor.
    EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_WRONLY);
    ::close(reader);
}

// The room is limit minus usage, for example 1073741824 - 73741824 = 1,000,000,000, with or
// without a trailing newline. "max", empty or unparsable text gives no value, and usage above the
// limit gives 0 rather than wrapping.
TEST(AvailableMemory, CgroupLimitLessUsage) {
    const struct {
        const char* limit;
        const char* usage;
        std::optional<std::uint64_t> room;
    } cases[] = {
        {"1073741824\n", "73741824\n", 1'000'000'000},
        {"max\n", "73741824\n", std::nullopt},  // no limit
        {"1000", "2000", 0},                      // over the limit already
        {"", "", std::nullopt},                   // no such files
        {"12ab", "1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cgroup_memory_room(c.limit, c.usage), c.room) << c.limit << " " << c.usage;
    }
}

// The child sets RLIMIT_AS to its current size from /proc/self/statm (pages times page size) plus
// 64 MiB, then requires available_memory_bytes to report at most those 64 MiB; exit 2 marks a
// failed setrlimit and 1 a wrong or missing answer.
TEST(AvailableMemory, HonoursTheAddressSpaceLimit) {
    // In a child, so the limit does not stay with the test process.
    EXPECT_EXIT(
        {
            rlimit limit{};
            std::ifstream statm("/proc/self/statm");
            std::uint64_t pages = 0;
            statm >> pages;
            const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            limit.rlim_cur = limit.rlim_max = used + (64u << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            const auto available = available_memory_bytes();
            _exit(available && *available <= (64u << 20) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// gbk() from the test support gives the GBK bytes of a literal. A character GBK cannot hold
// becomes '?', and a byte that is not valid GBK, \xFF here, is replaced by the three bytes shown
// rather than passed through.
TEST(GbkEncoding, ConvertsBothWays) {
    EXPECT_EQ(gbk_to_utf8(gbk("key2012年2月26日.txt")), "key2012年2月26日.txt");
    EXPECT_EQ(utf8_to_gbk("防伪码"), gbk("防伪码"));
    EXPECT_EQ(utf8_to_gbk("a😀b"), "a?b");
    EXPECT_EQ(gbk_to_utf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace marvanel::platform

namespace marvanel::platform {
namespace {

// A file system without blocks and a path that cannot be queried both give nullopt, while /tmp is
// the control that a real file system reports a positive count.
TEST(FreeDisk, UnknownWhereTheFileSystemHasNoBlocks) {
    EXPECT_EQ(free_disk_bytes("/proc"), std::nullopt);  // not "0 bytes free"
    EXPECT_EQ(free_disk_bytes("/no/such/folder"), std::nullopt);
    const auto here = free_disk_bytes("/tmp");
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0u);
}

}  // namespace
}  // namespace marvanel::platform
