// SPDX-License-Identifier: MIT
#include "cli/verify_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "check/code_check.h"
#include "check/verdict.h"
#include "cli/bounded_lines.h"
#include "cli/messages.h"
#include "cli/reading_options.h"
#include "cli/register_access.h"

namespace marvanel::cli {
namespace {

struct VerifyOptions {
    std::vector<std::string> codes;  // "-" alone: one code a line from standard input
    RegisterChoice register_choice;
    ReadingChoice reading;
};

// The code as the output line shows it: control characters (a tab would split the line)
// shown as '?'.
std::string shown_code(std::string_view code) {
    std::string shown(code);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

// Looks codes up and prints "CODE<TAB>verdict" for each, gathering the output so a long
// list is written in large pieces.
class Verifier {
  public:
    Verifier(registry::Register& reg, check::CodeCheck policy, int out_fd)
        : reg_(reg), policy_(std::move(policy)), out_fd_(out_fd) {}
    ~Verifier() { print(out_fd_, out_); }

    void check(const std::string& code) {
        if (code.empty()) return answer(code, "empty");
        // A code no batch could have made is told so before any look-up; otherwise the code
        // as typed is looked up first, then as the layouts issued it.
        const std::vector<std::string> readings = policy_.readings(code);
        std::optional<registry::Lookup> found;
        for (std::size_t k = 0; !found && k < readings.size(); ++k) {
            found = reg_.look_up(reg_.code_key().hash(readings[k]));
        }
        all_genuine_ = all_genuine_ && found && found->state == registry::BatchState::Active;
        answer(code, readings.empty() ? check::verdict_word(check::Verdict::Invalid)
                                      : verdict_text(found));
    }

    /// A line too long to be a code: its text is not repeated.
    void too_long() {
        all_genuine_ = false;
        answer("", "invalid");
    }

    bool all_genuine() const { return all_genuine_; }

  private:
    void answer(std::string_view code, std::string_view verdict) {
        out_ += shown_code(code);
        out_ += '\t';
        out_ += verdict;
        out_ += '\n';
        if (out_.size() >= (1 << 16)) {
            print(out_fd_, out_);
            out_.clear();
        }
    }

    registry::Register& reg_;
    check::CodeCheck policy_;
    int out_fd_;
    std::string out_;
    bool all_genuine_ = true;
};

int run_verify(const VerifyOptions& options, CommandContext& context) {
    const bool from_input = options.codes.size() == 1 && options.codes.front() == "-";
    auto reading = load_code_reading(options.reading, context.folders);
    if (auto* error = std::get_if<platform::Failure>(&reading)) {
        print(context.err_fd, error_line(error->detail));
        return exit_failed;
    }
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    try {
        // --settings or --check-character stand in for the rules of the batches' layouts.
        const bool told = !options.reading.settings_path.empty() || options.reading.check_character;
        Verifier verifier(*reg,
                          told ? check::CodeCheck({{std::get<CodeReading>(reading), {}}})
                               : check::CodeCheck::of_batches(reg->batches()),
                          context.out_fd);
        if (!from_input) {
            for (const std::string& code : options.codes) {
                if (code.size() > max_input_line_bytes) {
                    verifier.too_long();
                } else {
                    verifier.check(code_from_line(code));
                }
            }
        } else {
            BoundedLineReader input(0);
            while (const auto line = input.next()) {
                if (line->too_long) {
                    verifier.too_long();
                } else {
                    verifier.check(code_from_line(line->text));
                }
            }
        }
        return verifier.all_genuine() ? exit_done : exit_failed;
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    } catch (const std::system_error& error) {
        print(context.err_fd, error_line(fill(tr("standard input: %1"), {error.what()})));
        return exit_failed;
    }
}

}  // namespace

std::string verdict_text(const std::optional<registry::Lookup>& found) {
    const check::Verdict verdict = check::verdict_of(found);
    std::string text(check::verdict_word(verdict));
    if (verdict == check::Verdict::Genuine) {
        text += " batch " + std::to_string(found->batch) + " line " + std::to_string(found->line);
    }
    return text;
}

void add_verify_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<VerifyOptions>();
    auto* verify = app.add_subcommand(
        "verify", "Look codes up in the register (not counted as checks); - reads standard input");
    verify->add_option("codes", options->codes, "Codes to look up, or - for one a line on input")
        ->type_name("CODE...")
        ->required();
    add_register_options(*verify, options->register_choice);
    add_reading_options(*verify, options->reading);
    verify->callback([options, &chosen] {
        // "-" stands alone: beside codes it is a mistake, not a code.
        if (options->codes.size() > 1 &&
            std::find(options->codes.begin(), options->codes.end(), "-") != options->codes.end()) {
            throw CLI::ValidationError("codes",
                                       tr("- reads standard input and takes no codes beside it"));
        }
        chosen = [options](CommandContext& context) { return run_verify(*options, context); };
    });
}

}  // namespace marvanel::cli
