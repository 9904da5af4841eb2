// SPDX-License-Identifier: MIT
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os_error.h"

namespace marvanel::platform {
namespace {

// Checks how errno values are grouped into failure kinds, and how an OsError becomes a Failure
// whose message is the operation, the path, a colon and the strerror text, along with the kind's
// printable name.
TEST(Failure, KindOfErrno) {
    const struct {
        int code;
        FailureKind kind;
    } cases[] = {
        {ENOENT, FailureKind::Absent}, {ENOTDIR, FailureKind::Absent},
        {EACCES, FailureKind::Denied}, {EPERM, FailureKind::Denied},
        {EROFS, FailureKind::Denied},  {EWOULDBLOCK, FailureKind::Busy},
        {EBUSY, FailureKind::Busy},    {ENOSPC, FailureKind::Io},
        {EIO, FailureKind::Io},        {ENOLCK, FailureKind::Io},
    };
    for (const auto& c : cases) {
        // Each code is reported through strerror, so a mismatch names the error by its system text
        // rather than its number.
        EXPECT_EQ(failure_kind_of_errno(c.code), c.kind) << std::strerror(c.code);
    }
}

TEST(Failure, FromOsError) {
    const OsError error{"open", "/data/set.ini", ENOENT};
    EXPECT_EQ(error.failure(),
              (Failure{FailureKind::Absent,
                       "open /data/set.ini: " + std::string(std::strerror(ENOENT))}));
    EXPECT_EQ(failure_kind_name(error.failure().kind), "absent");
}

}  // namespace
}  // namespace marvanel::platform
