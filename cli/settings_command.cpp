// SPDX-License-Identifier: MIT
#include "cli/settings_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <nlohmann/json.hpp>

#include "cli/layout_input.h"
#include "cli/messages.h"
#include "core/code_lines.h"
#include "core/code_reading.h"
#include "core/code_space.h"
#include "platform/gbk_encoding.h"
#include "platform/tick_counter.h"
#include "generation/check_url.h"
#include "generation/csv_rows.h"
#include "generation/label_layout.h"
#include "generation/output_form.h"
#include "settings/settings_sync.h"
#include "settings/stored_generation.h"

namespace marvanel::cli {
namespace {

// Options for `settings`: an optional settings file path, and whether to print JSON instead of
// text.
struct SettingsOptions {
    std::string settings_path;
    bool json = false;
};

// Any mode other than the three named cases falls to the "none" text.
std::string letter_case_name(LetterCaseMode mode) {
    switch (mode) {
        case letter_case::Lower:
            return "small";
        case letter_case::Upper:
            return "capital";
        case letter_case::Mixed:
            return "mixed";
    }
    return "none (letters draw nothing)";
}

// Converts GBK text to UTF-8 and wraps it in double quotes; quotes inside the text are not
// escaped.
std::string quoted(const Text& gbk) {
    return "\"" + platform::gbk_to_utf8(gbk) + "\"";
}

std::string count_text(double bits) {
    return code_count_text(bits, "×");
}

// `n` counts from 0 but prints from 1. The spaces align the value with the other labels. A prefix
// is shown only when the zone uses one and it is not empty, e.g. "zone 2:      prefix "A", 4
// <kind>".
std::string zone_line(const GenerationSettings& settings, int n) {
    const ZoneSettings& zone = settings.zones[n];
    std::string line = "zone " + std::to_string(n + 1) + ":      ";
    if (!zone.selected) return line + "off\n";
    if (!zone.without_prefix && !zone.prefix.empty()) line += "prefix " + quoted(zone.prefix) + ", ";
    return line + std::to_string(zone.length) + " " + std::string(zone_kind_name(zone.kind)) + "\n";
}

std::string labels_text(std::string_view content) {
    const auto read = stored_label_layout(content);
    // A refused layout returns its GBK refusal text, converted to UTF-8, as the labels line
    // itself.
    if (const auto* refused = std::get_if<Text>(&read)) return platform::gbk_to_utf8(*refused);
    const LabelLayout& l = std::get<LabelLayout>(read);
    char text[160];
    // snprintf truncates to the 160-byte buffer. %g drops trailing zeros, so a margin of 10.0
    // prints as "10" and 2.5 as "2.5".
    std::snprintf(text, sizeof text, "%s, %d columns x %d rows, margins %g mm, QR code %g mm, font %g pt",
                  l.page_size.c_str(), l.columns, l.rows, l.margin_mm, l.qr_mm, l.font_pt);
    return text;
}

OutputSettings output_settings(std::string_view content, const Text& sample) {
    // The stored file format is applied to a default OutputForm; a format not among the four names
    // leaves out.format empty.
    const OutputForm form = with_file_format({}, stored_file_format(content));
    OutputSettings out;
    static constexpr std::pair<FileFormat, std::string_view> format_names[] = {
        {FileFormat::Lines, "txt"}, {FileFormat::Csv, "csv"},
        {FileFormat::Xlsx, "xlsx"}, {FileFormat::Pdf, "pdf"}};
    for (const auto& [format, name] : format_names) {
        if (format == form.format) out.format = name;
    }
    // A workbook and a label sheet have no text encoding or line end of their own.
    if (form.format == FileFormat::Lines || form.format == FileFormat::Csv) {
        out.encoding = form.utf8 ? "UTF-8" : "GBK";
        out.line_end = "CR LF";
    }
    if (form.format == FileFormat::Pdf) out.labels = labels_text(content);
    const Text url = stored_check_url(content);
    out.check_url = platform::gbk_to_utf8(url);
    // A refused address yields a problem line and no example. An accepted, non-empty one yields an
    // example built from the sample code. Any other case leaves both fields empty.
    if (const auto refused = check_url_refused(url)) {
        out.url_problem = platform::gbk_to_utf8(*refused);
    } else if (!url.empty()) {
        out.example_address = platform::gbk_to_utf8(check_url_of(url, sample));
    }
    return out;
}

// Each optional line appears only when its field is non-empty; the problem line sits indented
// under the address.
std::string output_lines(const OutputSettings& o) {
    std::string out = "format:      " + o.format + "\n";
    if (!o.encoding.empty()) out += "encoding:    " + o.encoding + "\n";
    if (!o.line_end.empty()) out += "line end:    " + o.line_end + "\n";
    if (!o.labels.empty()) out += "labels:      " + o.labels + "\n";
    out += "address:     " + (o.check_url.empty() ? std::string("none ([Register] CheckUrl is not set)")
                                                  : o.check_url) + "\n";
    if (!o.url_problem.empty()) out += "             " + o.url_problem + "\n";
    if (!o.example_address.empty()) out += "example:     " + o.example_address + "\n";
    return out;
}

int run_settings(const SettingsOptions& options, CommandContext& context) {
    const StoredSettings stored = read_stored_settings(options.settings_path, context.folders);
    // A failed read ends with the failure's detail on the error stream, and nothing goes to
    // standard output.
    if (stored.failure) {
        print(context.err_fd, error_line(stored.failure->detail));
        return exit_failed;
    }
    const GenerationSettings settings = stored_generation_settings(stored.content);
    // A source of its own: a look at the layout leaves the process's source as it was.
    RandomSource sample_source(platform::tick_count_ms);
    // The sample is number 1 at the layout's own number width, built by the same code a run uses,
    // so it shows the real shape of a code.
    const Text sample_line = build_code_line(settings, 1, number_width(settings), sample_source);
    const std::string sample = platform::gbk_to_utf8(sample_line);
    const OutputSettings output = output_settings(stored.content, sample_line);
    print(context.out_fd, options.json ? describe_layout_json(settings, sample, output) + "\n"
                                       : describe_layout(settings, sample, output));
    return exit_done;
}

}  // namespace

std::string describe_layout(const GenerationSettings& s, const std::string& sample,
                            const OutputSettings& output) {
    std::string out = "sequence:    ";
    if (s.sequence_enabled) {
        const std::int32_t width = number_width(s);
        out += "prefix " + quoted(s.sequence_prefix) + ", numbers from " +
               pad_sequence_number(static_cast<std::int32_t>(std::int64_t{s.sequence_start} + 1),
                                   width) +
               ", " + std::to_string(width) + " digits wide\n";
    } else {
        out += "off\n";
    }
    out += "connector:   " + (s.connector_enabled ? quoted(s.connector) : std::string("off")) + "\n";
    for (int n = 0; n < zone_count; ++n) out += zone_line(s, n);
    out += "letter case: " + letter_case_name(s.letter_case_mode) + "\n";
    out += "quantity:    " + platform::gbk_to_utf8(s.quantity_text) + "\n";
    // Exact mode carries its warning in the text itself.
    out += s.random_mode == RandomMode::Secure
               ? "mode:        secure\n"
               : "mode:        exact (predictable: use secure mode for codes that must not be "
                 "guessed)\n";
    // Three cases: no check character, the Crockford 32 system, or any other ISO/IEC 7064 check.
    if (!s.check_character) {
        out += "check:       off\n";
    } else if (check_system(s) == CheckSystem::Crockford32) {
        out += "check:       a check character of Crockford's 32 ends every code (ISO/IEC 7064 "
               "MOD 33-32)\n";
    } else {
        out += "check:       an ISO/IEC 7064 check character ends every code\n";
    }
    out += "sample:      " + sample + "\n";
    const double bits = random_part_bits(s);
    char strength[32];
    // One decimal place: 47.63 bits prints "47.6". The count text beside it comes from the same
    // bit value.
    std::snprintf(strength, sizeof strength, "%.1f", bits);
    out += "code space:  " + count_text(bits) + " random parts (" + strength + " bits)\n";
    return out + output_lines(output);
}

std::string describe_layout_json(const GenerationSettings& s, const std::string& sample,
                                 const OutputSettings& output) {
    nlohmann::ordered_json zones = nlohmann::ordered_json::array();
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = s.zones[n];
        zones.push_back({{"zone", n + 1},
                         {"selected", zone.selected},
                         {"prefix", zone.without_prefix ? "" : platform::gbk_to_utf8(zone.prefix)},
                         {"length", zone.length},
                         {"kind", std::string(zone_kind_name(zone.kind))}});
    }
    const std::int32_t width = number_width(s);
    nlohmann::ordered_json out = {
        {"sequence",
         {{"enabled", s.sequence_enabled},
          {"prefix", platform::gbk_to_utf8(s.sequence_prefix)},
          {"first", std::int64_t{s.sequence_start} + 1},
          {"width", width}}},
        {"connector",
         {{"enabled", s.connector_enabled}, {"text", platform::gbk_to_utf8(s.connector)}}},
        {"zones", zones},
        {"letter_case", letter_case_name(s.letter_case_mode)},
        {"quantity", s.quantity},
        {"mode", s.random_mode == RandomMode::Secure ? "secure" : "exact"},
        {"check_character", s.check_character},
        {"sample", sample},
        {"code_space_bits", random_part_bits(s)},
    };
    // Empty strings become JSON null, so scripts can tell an absent value from a value.
    const auto or_null = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    out["format"] = output.format;
    out["encoding"] = or_null(output.encoding);
    out["line_end"] = or_null(output.line_end);
    // "labels" appears only for pdf, so the key is missing for the other formats rather than null.
    if (output.format == "pdf") out["labels"] = output.labels;
    out["check_url"] = or_null(output.check_url);
    out["check_url_problem"] = or_null(output.url_problem);
    out["example_address"] = or_null(output.example_address);
    // Compact, on one line; invalid UTF-8 in converted text is replaced instead of throwing.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_settings_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<SettingsOptions>();
    auto* settings = app.add_subcommand("settings", "Print the layout a run would use, in words");
    settings
        ->add_option("--settings", options->settings_path,
                     "Settings file (default: the program's set.ini)")
        ->type_name("FILE");
    settings->add_flag("--json", options->json, "The same as JSON, for scripts");
    // The callback only records run_settings in `chosen`; reading the settings file waits until
    // that command runs.
    settings->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_settings(*options, context); };
    });
}

}  // namespace marvanel::cli
