// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/random_source.h"
#include "core/secure_random.h"
#include "platform/directory.h"
#include "platform/local_clock.h"
#include "platform/secure_bytes.h"
#include "platform/shared_file.h"
#include "platform/system_resources.h"

namespace marvanel {

/// Writes whole lines to a run's output, watching the stop token while it waits for room.
using LineWriter = std::function<platform::Written(const platform::SharedFile&,
                                                   std::string_view bytes, const std::stop_token&)>;

/// The OS services a run uses; the defaults are the real ones, tests replace any of them.
struct RunServices {
    std::function<platform::ClockReading()> now = platform::read_local_clock;
    /// Hands a file or folder to the desktop; false when it could not. Nothing when empty.
    std::function<bool(const std::string& path)> shell_open;
    /// The size of a finished file, which decides whether the desktop is asked to open it.
    std::function<std::optional<std::uint64_t>(const std::string& path)> file_size =
        platform::file_size;
    LineWriter write = platform::write_lines;
    std::function<std::optional<std::uint64_t>(const std::string& path)> free_disk =
        platform::free_disk_bytes;
    std::function<std::optional<std::uint64_t>()> free_memory = platform::available_memory_bytes;
    SecureFill secure_fill = platform::fill_secure_bytes;
};

/// What a run works with beside its request: where the data folder is, the process's exact
/// source and the OS services. The worker thread of a run never sees it.
struct RunEnvironment {
    /// The folder that holds data/ (UTF-8).
    std::string data_parent;
    RandomSource& random;
    RunServices services;
};

}  // namespace marvanel
