// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/controls.h"
#include "core/random_source.h"
#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "platform/shared_file.h"

namespace marvanel {

/// The OS services a run uses; tests replace any of them.
struct RunServices {
    TickCounter tick = nullptr;
    std::function<platform::ClockReading()> now;
    std::function<void(const std::string& path)> shell_open;
    std::function<platform::Outcome(const platform::SharedFile&, std::string_view bytes)> append =
        platform::append_all;
};

/// Everything a run or a browse works with. `run_dir` is a file-system path (UTF-8).
struct RunEnvironment {
    Controls& controls;
    std::string run_dir;
    RandomSource& random;
    RunServices services;
};

}  // namespace marvanel
