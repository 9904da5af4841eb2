// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/generation_settings.h"
#include "core/text.h"
#include "generation/run_environment.h"
#include "generation/run_report.h"
#include "generation/run_request.h"

namespace marvanel {

/// Free space a large run leaves on the disk at the least.
inline constexpr std::uint64_t disk_margin_bytes = 32ull * 1024 * 1024;

/// Free space a run of a file of `file_bytes` leaves on the disk at the least: as much again
/// as the file, up to disk_margin_bytes, so a small run fits on a nearly full disk.
constexpr std::uint64_t disk_margin(std::uint64_t file_bytes) {
    return file_bytes < disk_margin_bytes ? file_bytes : disk_margin_bytes;
}

/// True when the quantity text reads as a whole number from 1 to 2147483647.
bool quantity_accepted(std::string_view quantity_text);

/// Why a run of this request must not start; nullopt when it may.
/// Checks, before anything is made: the quantity, that a workbook goes to a file of its
/// own (not standard output, not one that holds something), the layout's code space, the memory of
/// the repeat check (for a run that registers nothing) and the disk space where the file
/// goes, in the form it is written.
std::optional<run::Failure> refuse_run(const run::RunRequest& request, const RunEnvironment& env);

}  // namespace marvanel
