// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "core/generation_settings.h"
#include "core/text.h"
#include "registry/register.h"
#include "generation/csv_rows.h"
#include "generation/label_layout.h"
#include "generation/output_form.h"

namespace marvanel::run {

/// What a front end asks one run for, as plain values: no controls, no status texts.
struct RunRequest {
    GenerationSettings settings;
    /// Empty: a new data/key<time> file under the data folder; "-": standard output; else
    /// this file (UTF-8), appended to like a code file.
    std::string output_path;
    /// Format, encoding and line end.
    OutputForm form;
    /// The columns of a CSV file beside the code; its check address goes in labels' QR codes.
    CsvColumns csv;
    /// How label sheets are laid out, for a PDF output.
    LabelLayout labels;
    /// Why the stored label layout cannot be used (GBK); not empty: a PDF run is refused.
    Text labels_refused;
    /// The register every line is claimed in (a codes.db path or a URL); empty: none.
    std::string register_path;
    /// The register's key file; empty: register.key beside a codes.db.
    std::string register_key;
    /// What the batch is: product, date made, note (UTF-8).
    registry::BatchFacts facts;
};

}  // namespace marvanel::run
