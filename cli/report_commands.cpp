// SPDX-License-Identifier: MIT
#include "cli/report_commands.h"

#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/messages.h"
#include "cli/register_access.h"

namespace marvanel::cli {
namespace {

// Options for `reports`: `json` picks reports_json over reports_text, and `register_choice` names
// the register to read.
struct ReportsOptions {
    bool json = false;
    RegisterChoice register_choice;
};

// A buyer's text as a terminal shows it: control characters as '?', so no stored text can
// move the cursor or change the terminal; line ends in the note start an indented line.
std::string shown(const std::string& text, std::string_view indent = {}) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        // A C1 control in UTF-8 is 0xC2 followed by a second byte. Here any next byte up to 0x9F
        // counts, and the pair becomes one '?': for example "\xC2\x9B" gives "?", with k stepping
        // past the second byte.
        const bool c1 = byte == 0xC2 && k + 1 < text.size() &&
                        static_cast<unsigned char>(text[k + 1]) <= 0x9F;
        // A line end becomes a line end plus the indent only when an indent is given. Otherwise
        // '\n' is below 0x20 and turns into '?': shown("a\nb") is "a?b", while shown("a\nb", "
        // ") is "a\n    b".
        if (byte == '\n' && !indent.empty()) {
            out += '\n';
            out += indent;
        } else if (byte < 0x20 || byte == 0x7F || c1) {
            out += '?';
            k += c1 ? 1 : 0;
        } else {
            out += text[k];
        }
    }
    return out;
}

int run_reports(const ReportsOptions& options, CommandContext& context) {
    // A null register ends the command with exit_failed, and nothing more is printed here.
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    try {
        const std::vector<registry::Report> reports = reg->reports();
        // reports_json ends without a line end, so one is added; reports_text already ends each
        // line.
        print(context.out_fd, options.json ? reports_json(reports) + "\n" : reports_text(reports));
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    return exit_done;
}

}  // namespace

std::string reports_text(const std::vector<registry::Report>& reports) {
    if (reports.empty()) return std::string(tr("no reports yet")) + "\n";
    std::string out;
    for (const registry::Report& r : reports) {
        // A batch number above 0 marks a code the register holds. Otherwise the line number is not
        // shown and the report reads "not registered".
        const std::string where =
            r.batch > 0 ? fill(tr("batch %1 line %2"), {std::to_string(r.batch), std::to_string(r.line)})
                        : tr("not registered");
        // Every stored string goes through shown before it reaches the terminal. An empty network
        // or contact prints "-".
        out += fill(tr("report %1"), {std::to_string(r.number)}) + "  " + shown(r.at) + "  " +
               where + "  " + (r.network.empty() ? "-" : shown(r.network)) + "\n";
        out += "  " + fill(tr("place: %1"), {shown(r.place)}) + "\n";
        out += "  " + fill(tr("city: %1"), {shown(r.city)}) + "\n";
        out += "  " + fill(tr("contact: %1"), {r.contact.empty() ? "-" : shown(r.contact)}) + "\n";
        // The note's own line ends are indented four spaces, deeper than the two-space field
        // lines, so a multi-line note stays visibly inside its report.
        out += "  " + fill(tr("note: %1"), {shown(r.note, "    ")}) + "\n";
    }
    return out;
}

std::string reports_json(const std::vector<registry::Report>& reports) {
    // ordered_json keeps keys in insertion order, so every object lists its fields in the order
    // written below.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const registry::Report& r : reports) {
        // 16 hex digits plus the terminating NUL. The hash is zero-padded, so 0xabc prints as
        // "0000000000000abc".
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, r.code_hash);
        const bool registered = r.batch > 0;
        all.push_back({{"report", r.number},
                       {"at", r.at},
                       {"code_hash", hash},
                       {"batch", registered ? nlohmann::ordered_json(r.batch) : nullptr},
                       {"line", registered ? nlohmann::ordered_json(r.line) : nullptr},
                       {"network", r.network},
                       {"place", r.place},
                       {"city", r.city},
                       {"contact", r.contact},
                       {"note", r.note}});
    }
    // Compact output on one line. The replace handler substitutes invalid UTF-8 in stored text
    // instead of throwing, and JSON escaping, not shown, keeps control characters harmless here.
    return all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_reports_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<ReportsOptions>();
    auto* reports = app.add_subcommand("reports", "List buyers' reports of fakes, newest first");
    reports->add_flag("--json", options->json, "The same as JSON, for scripts");
    add_register_options(*reports, options->register_choice);
    reports->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_reports(*options, context); };
    });
}

}  // namespace marvanel::cli
