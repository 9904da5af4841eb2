// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/controls.h"
#include "core/random_source.h"
#include "core/secure_random.h"
#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "platform/secure_bytes.h"
#include "platform/shared_file.h"
#include "platform/system_resources.h"

namespace marvanel {

/// The OS services a run uses; the defaults are the real ones, tests replace any of them.
struct RunServices {
    std::function<platform::ClockReading()> now = platform::read_local_clock;
    /// Hands a finished file to the desktop; nothing when empty.
    std::function<void(const std::string& path)> shell_open;
    std::function<platform::Outcome(const platform::SharedFile&, std::string_view bytes)> append =
        platform::append_all;
    std::function<std::optional<std::uint64_t>(const std::string& path)> free_disk =
        platform::free_disk_bytes;
    std::function<std::optional<std::uint64_t>()> free_memory = platform::available_memory_bytes;
    SecureFill secure_fill = platform::fill_secure_bytes;
};

/// How the lines are written: GBK with CR LF, as the window writes them, unless asked.
struct OutputForm {
    bool utf8 = false;  // UTF-8 instead of GBK
    bool lf = false;    // LF instead of CR LF
};

/// Where a run writes when it is not the data folder's data/key<time>.txt.
inline constexpr std::string_view standard_output = "-";

/// Everything a run or a browse works with. Paths are file-system paths (UTF-8).
struct RunEnvironment {
    Controls& controls;
    std::string run_dir;
    RandomSource& random;
    RunServices services;
    /// Empty: data/key<time>.txt under run_dir; "-": standard output; else this file,
    /// appended to like a code file.
    std::string output_path = {};
    /// False when run_dir is the user's data folder rather than the program's own.
    bool beside_program = true;
    OutputForm form = {};
};

}  // namespace marvanel
