// SPDX-License-Identifier: MIT
#include "platform/failure.h"

#include <cerrno>
#include <utility>

namespace marvanel::platform {
namespace {

// Searched in order by failure_kind_name; a kind left out of this table would be named "io".
constexpr std::pair<FailureKind, std::string_view> kind_names[] = {
    {FailureKind::Busy, "busy"},       {FailureKind::Absent, "absent"},
    {FailureKind::Corrupt, "corrupt"}, {FailureKind::Key, "key"},
    {FailureKind::Io, "io"},           {FailureKind::Denied, "denied"},
    {FailureKind::Version, "version"},
};

// ENOTDIR counts as absent, since a path through a non-folder names nothing; EROFS counts as
// denied. Codes not listed here, such as ENOSPC, become Io.
constexpr std::pair<int, FailureKind> errno_kinds[] = {
    {ENOENT, FailureKind::Absent}, {ENOTDIR, FailureKind::Absent}, {EACCES, FailureKind::Denied},
    {EPERM, FailureKind::Denied},  {EROFS, FailureKind::Denied},   {EBUSY, FailureKind::Busy},
    {EAGAIN, FailureKind::Busy},   {ETXTBSY, FailureKind::Busy},
};

}  // namespace

std::string_view failure_kind_name(FailureKind kind) {
    for (const auto& [known, name] : kind_names) {
        if (known == kind) return name;
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "io";
}

FailureKind failure_kind_of_errno(int code) {
    for (const auto& [known, kind] : errno_kinds) {
        if (known == code) return kind;
    }
    return FailureKind::Io;
}

}  // namespace marvanel::platform
