// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "run/status_texts.h"
#include "core/controls.h"
#include "core/random_source.h"
#include "core/secure_random.h"
#include "platform/directory.h"
#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "platform/secure_bytes.h"
#include "platform/shared_file.h"
#include "platform/system_resources.h"
#include "registry/register.h"
#include "run/csv_rows.h"
#include "run/label_layout.h"
#include "run/output_form.h"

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

/// Where a run writes when it is not the data folder's data/key<time>.txt.
inline constexpr std::string_view standard_output = "-";

/// Everything the caller's side of a run or a browse works with. Paths are file-system
/// paths (UTF-8). The worker thread of a run never sees it.
struct RunEnvironment {
    Controls& controls;
    /// The folder that holds data/.
    std::string data_parent;
    RandomSource& random;
    RunServices services;
    /// Empty: data/key<time>.txt under data_parent; "-": standard output; else this file,
    /// appended to like a code file.
    std::string output_path = {};
    /// False when data_parent is the user's data folder rather than the program's own.
    bool beside_program = true;
    /// As the caller asks; the run's file-format choice (control::file_format) adds to it.
    OutputForm form = {};
    /// The columns of a CSV file beside the code; its check address goes in labels' QR codes.
    CsvColumns csv = {};
    /// How label sheets are laid out, for a PDF output.
    LabelLayout labels = {};
    /// Why the stored label layout cannot be used; not empty: a PDF run is refused with it.
    Text labels_refused = {};
    /// What the run's batch is: product, date made, note; kept with the batch and given to
    /// the outputs.
    registry::BatchFacts facts = {};
    /// The register every line is claimed in before it is written (codes.db, UTF-8); empty:
    /// the run registers nothing.
    std::string register_path = {};
    /// The register's key file; empty: register.key beside a codes.db.
    std::string register_key = {};
    /// The language of the status texts.
    Language language = Language::Chinese;
};

}  // namespace marvanel
