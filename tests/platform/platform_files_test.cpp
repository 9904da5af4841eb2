// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/system_resources.h"

#include <filesystem>

#include "platform/directory.h"
#include "platform/gbk_encoding.h"
#include "platform/shared_file.h"
#include "tests/support/gbk.h"
#include "tests/support/temp_dir.h"

namespace marvanel::platform {
namespace {

using testing::gbk;
using testing::TempDir;

TEST(Directory, TestsAndCreatesOneLevel) {
    TempDir dir;
    testing::write_file(dir / "file", "x");
    EXPECT_TRUE(is_directory(dir.path()));
    EXPECT_FALSE(is_directory(dir / "file"));
    EXPECT_FALSE(is_directory(dir / "missing"));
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
    EXPECT_FALSE(write_all(std::get<SharedFile>(first), "a\r\n"));
    EXPECT_FALSE(write_all(std::get<SharedFile>(second), "b\r\n"));
    EXPECT_FALSE(write_all(std::get<SharedFile>(first), "c\r\n"));
    EXPECT_FALSE(std::get<SharedFile>(first).close());
    EXPECT_EQ(testing::read_file(path), "old\r\na\r\nb\r\nc\r\n");

    const auto missing_folder = open_shared(dir / "none/codes.txt");
    ASSERT_TRUE(std::holds_alternative<OsError>(missing_folder));
    EXPECT_EQ(std::get<OsError>(missing_folder).reason(), "No such file or directory");
}

TEST(SharedFile, FullDiskIsReported) {
    auto full = open_shared("/dev/full");
    ASSERT_TRUE(std::holds_alternative<SharedFile>(full));
    const auto error = write_all(std::get<SharedFile>(full), "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason(), "No space left on device");
}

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

TEST(FreeDisk, UnknownWhereTheFileSystemHasNoBlocks) {
    EXPECT_EQ(free_disk_bytes("/proc"), std::nullopt);  // not "0 bytes free"
    EXPECT_EQ(free_disk_bytes("/no/such/folder"), std::nullopt);
    const auto here = free_disk_bytes("/tmp");
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0u);
}

}  // namespace
}  // namespace marvanel::platform
