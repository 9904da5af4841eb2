// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel::platform {

/// What went wrong, for callers that answer each differently: front ends map a kind to their
/// words, exit status or HTTP status.
enum class FailureKind {
    Busy,     // another program holds it, or the server is overloaded: try again later
    Absent,   // not there: no file, an empty file, a database without its tables
    Corrupt,  // unreadable, or holding what this program never stores
    Key,      // a key file that is missing, unreadable, open to others, or another key
    Io,       // the disk or the network failed
    Denied,   // no right to read or change it
    Version,  // made by another version of the program: newer, or older and not migrated
};

/// A failure of any layer: its kind, and words for a person naming what failed and why.
struct Failure {
    FailureKind kind = FailureKind::Io;
    std::string detail;

    bool operator==(const Failure&) const = default;
};

/// "busy", "absent", "corrupt", "key", "io", "denied", "version".
std::string_view failure_kind_name(FailureKind kind);

/// The kind of an errno value: ENOENT is absent, EACCES denied, EBUSY busy, the rest io.
FailureKind failure_kind_of_errno(int code);

}  // namespace marvanel::platform
