// SPDX-License-Identifier: MIT
#include "cli/generate_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cctype>
#include <cstdio>
#include <memory>

#include "cli/layout_input.h"
#include "cli/messages.h"
#include "cli/progress_line.h"
#include "cli/register_access.h"
#include "core/number_conversion.h"
#include "core/list_items.h"
#include "platform/gbk_encoding.h"
#include "platform/stop_signals.h"
#include "settings/settings_sync.h"
#include "settings/stored_generation.h"
#include "generation/background_run.h"
#include "generation/batch_facts.h"
#include "generation/report_words.h"
#include "generation/time_text.h"

namespace marvanel::cli {
namespace {

// A whole decimal number in the range a run takes, and nothing else: "5,000", "10k",
// "1e3" or "3abc" are mistakes, not quantities.
std::string check_quantity(const std::string& text) {
    // At most ten digits keeps std::stoll within range, so neither call can overflow. No sign,
    // space or separator passes. For example "0005000" is accepted as 5000, while "0" and
    // "2147483648" are refused by the range test.
    const bool digits = !text.empty() && text.size() <= 10 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoll(text) < 1 || std::stoll(text) > 2147483647) {
        return fill(tr("takes a whole number from 1 to 2147483647, not '%1'"), {text});
    }
    return {};
}

// The usual spellings of the two encodings, in any case, become "gbk" or "utf-8".
std::string encoding_name(std::string& text) {
    // The case is folded on a copy, so the error message quotes the text exactly as it was typed.
    std::string name = text;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "UTF8" and "Utf8" become "utf8" above and then "utf-8" here.
    if (name == "utf8") name = "utf-8";
    if (name != "gbk" && name != "utf-8") {
        return fill(tr("takes gbk, utf-8 or utf8, not '%1'"), {text});
    }
    // Writing the canonical name back is what makes this a CLI11 transform. The option function
    // then sees "gbk" or "utf-8", never "GBK".
    text = name;
    return {};
}

// The progress on one line that rewrites itself; the blanks wipe a longer line before it.
void show_progress(int fd, const BackgroundRun& run) {
    // The rate is shown only when the run has an estimate of the seconds left.
    const ProgressFigures figures = run.progress();
    std::optional<double> rate;
    if (figures.seconds_left) rate = figures.per_second;
    // The "\r" returns to the start of the line, so each call overwrites the last.
    print(fd, "\rmarvanel: " +
                  progress_line(figures.written, figures.quantity, rate, figures.seconds_left) +
                  "   ");
}

// Why the run did not complete, as its line on standard error says it (UTF-8).
std::string end_words(const run::RunReport& report, const platform::AppFolders& folders,
                      Language language) {
    // The report texts are built in GBK and converted here, since standard error is written in
    // UTF-8.
    if (report.end != run::RunEnd::Stopped) return platform::gbk_to_utf8(failure_text(report, language));
    // A stopped run's text names its file. The shown path is converted to GBK to join that text,
    // then the whole line is converted back to UTF-8.
    const std::string shown =
        shown_output(report.file, folders.data_parent, folders.beside_program, language);
    return platform::gbk_to_utf8(stopped_run_text(report, platform::utf8_to_gbk(shown), language));
}

// The exit status of a run that was prepared, with its lines: the file on standard output,
// the rest on standard error.
int report_end(const run::RunReport& report, const GenerateOptions& options, int signal,
               Language language, const CommandContext& context) {
    // Only a Complete run prints its path and notes. Any other end prints why it ended.
    const bool complete = report.end == run::RunEnd::Complete;
    // On standard output a reader that has gone is the pipe's way to say "enough", as with
    // any generator piped into head; a named FIFO whose reader left is a batch cut short.
    const auto& failure = report.failure;
    // This test comes first, so a closed standard output ends with 0 and prints nothing, even for
    // a run that did not complete.
    if (failure && failure->os_error && failure->os_error->code == EPIPE &&
        options.output == standard_output) {
        return exit_done;
    }
    // The path goes to standard output only when the codes went to a file. With "-" that stream
    // already holds the codes.
    if (complete && !options.quiet && options.output != standard_output) {
        print(context.out_fd, report.file + "\n");
    }
    // The batch goes beside the path, not into it: scripts take the path from the output.
    if (complete && !options.quiet && report.batch > 0) {
        print(context.err_fd,
              error_line(fill(tr("batch %1 registered"), {std::to_string(report.batch)})));
    }
    // A workbook that needed more than one sheet says so; this line is not passed through tr.
    if (complete && !options.quiet && report.sheets > 1) {
        print(context.err_fd,
              error_line("the workbook holds " + std::to_string(report.sheets) + " sheets"));
    }
    if (!complete) print(context.err_fd, error_line(end_words(report, context.folders, language)));
    // The exit status follows the shell's 128-plus-signal rule, so SIGTERM (15) gives 143 and
    // SIGINT (2) gives 130. A stop with no caught signal counts as SIGINT.
    if (report.end == run::RunEnd::Stopped) return 128 + (signal ? signal : SIGINT);
    return complete ? exit_done : exit_failed;
}

// An empty result accepts the date; any other text is the message CLI11 shows.
std::string check_date(const std::string& text) {
    return is_date(text) ? std::string() : "takes a date YYYY-MM-DD, not '" + text + "'";
}

// Each option left out keeps the value from the settings file; generate_request applies only the
// options that were given.
void add_batch_fact_options(CLI::App& generate, GenerateOptions& options) {
    generate.add_option("--product", options.product, "The batch's product, printed on labels")
        ->type_name("TEXT");
    generate.add_option("--made-on", options.made_on, "The batch's date made (default: today)")
        ->type_name("YYYY-MM-DD")
        ->check(CLI::Validator(check_date, ""));
    generate.add_option("--note", options.note, "A note kept with the batch")->type_name("TEXT");
}

// The run the command line asks for: the settings file's layout and outputs, the options on
// top.
run::RunRequest generate_request(const GenerateOptions& options, const std::string& content,
                                 const CommandContext& context) {
    // The request starts from the settings file, and each option that was given replaces its part
    // of it.
    run::RunRequest request;
    GenerationSettings& settings = request.settings;
    settings = stored_generation_settings(content);
    if (options.quantity) {
        // check_quantity has already bounded the text to 1 through 2147483647, so the number fits
        // an int32.
        settings.quantity_text = *options.quantity;
        settings.quantity = truncate_to_int32(text_to_number(*options.quantity));
    }
    if (options.mode) settings.random_mode = *options.mode;
    if (options.check_character) settings.check_character = *options.check_character;
    if (options.continue_sequence) settings.continue_sequence = true;
    request.output_path = options.output;
    // An explicit --format wins over the settings file's format; --encoding and --lf modify
    // whichever format is used.
    request.form = with_file_format({.utf8 = options.utf8, .lf = options.lf},
                                    options.file_format.value_or(stored_file_format(content)));
    request.csv.check_url = stored_check_url(content);
    auto labels = stored_label_layout(content);
    // A label layout the settings refuse does not fail the request here; its text travels in
    // labels_refused.
    if (auto* layout = std::get_if<LabelLayout>(&labels)) {
        request.labels = *layout;
    } else {
        request.labels_refused = std::get<Text>(labels);
    }
    // Today's local date is passed as the default made-on date, which --made-on can then replace.
    request.facts = stored_batch_facts(content, local_date_today());
    if (options.product) request.facts.product = *options.product;
    if (options.made_on) request.facts.made_on = *options.made_on;
    if (options.note) request.facts.note = *options.note;
    // With --no-register the request carries no register path or key.
    if (!options.no_register) {
        request.register_path = register_location(options.register_choice, context.folders);
        request.register_key = options.register_choice.key_path;
    }
    return request;
}

}  // namespace

void add_generate_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<GenerateOptions>();
    auto* generate = app.add_subcommand(
        "generate", "Make a batch of codes as the window would, without a window (alias: --batch)");
    generate->add_option("--settings", options->settings_path,
                         "Settings file (default: the program's set.ini)")
        ->type_name("FILE");
    generate
        ->add_option_function<std::string>(
            "--quantity", [options](const std::string& text) { options->quantity = text; },
            "Codes to make, 1 to 2147483647")
        ->type_name("N")
        ->check(CLI::Validator(check_quantity, ""));
    // The pointer is kept so that --exact can exclude --secure. The two flags set the same field,
    // options->mode.
    auto* secure = generate->add_flag_callback(
        "--secure", [options] { options->mode = RandomMode::Secure; },
        "Unguessable codes from the OS's secure generator");
    generate
        ->add_flag_callback(
            "--exact", [options] { options->mode = RandomMode::Exact; },
            "Codes from the tick-seeded generator")
        ->excludes(secure);
    generate
        ->add_option("--output", options->output,
                     "File to append to, or - for standard output (default: data/key<time>.txt)")
        ->type_name("PATH");
    // The transform runs before this function, so `name` is already "gbk" or "utf-8".
    generate
        ->add_option_function<std::string>(
            "--encoding", [options](const std::string& name) { options->utf8 = name == "utf-8"; },
            "Text encoding of the codes: gbk (default) or utf-8 (also utf8), in any case")
        ->transform(CLI::Validator(encoding_name, ""))
        ->type_name("ENCODING");
    generate->add_flag("--lf", options->lf, "End lines with LF instead of CR LF");
    generate
        ->add_option_function<std::string>(
            "--format",
            [options](const std::string& name) {
                // The stored format is the word's position in items::file_format_words. The
                // validator below admits only the four words.
                const auto at = std::find(items::file_format_words.begin(),
                                          items::file_format_words.end(), name);
                options->file_format = static_cast<int>(at - items::file_format_words.begin());
            },
            "File format: txt (one code a line, default), csv (序号,防伪码,查询网址,批次; "
            "with --encoding utf-8 it starts with a BOM), xlsx (an Excel workbook whose "
            "codes are text cells; a file of its own, never standard output) or pdf (label "
            "sheets with QR codes)")
        ->type_name("FORMAT")
        ->check(CLI::Validator(
            [](std::string& value) {
                return one_of_words(value, {"txt", "csv", "xlsx", "pdf"});
            },
            ""));
    add_batch_fact_options(*generate, *options);
    // The ! spelling makes --no-check-character a negation of the flag, giving a count that is not
    // positive and so sets the option to false.
    generate->add_flag_function(
        "--check-character,!--no-check-character",
        [options](std::int64_t count) { options->check_character = count > 0; },
        "End every code with an ISO/IEC 7064 check character (or not)");
    generate->add_flag("--quiet", options->quiet, "Print nothing unless it fails");
    auto* no_register = generate->add_flag(
        "--no-register", options->no_register,
        "Do not claim the codes in the register (they may then repeat earlier batches)");
    add_register_options(*generate, options->register_choice);
    // Claiming no codes conflicts with naming a register. --continue-sequence is excluded in the
    // same way, because its numbering comes from the register.
    no_register->excludes(generate->get_option("--register"));
    generate
        ->add_flag("--continue-sequence", options->continue_sequence,
                   "Number on after the highest sequence number the register has issued for "
                   "the same prefix")
        ->excludes(no_register);
    // As with the other commands, the callback only stores the run; nothing happens until main
    // calls it with the context.
    generate->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_generate(*options, context); };
    });
}

int run_generate(const GenerateOptions& options, CommandContext& context) {
    // The settings file is read before any run is prepared; if it cannot be read, its detail is
    // printed and the exit is 1.
    const StoredSettings stored = read_stored_settings(options.settings_path, context.folders);
    if (stored.failure) {
        print(context.err_fd, error_line(stored.failure->detail));
        return exit_failed;
    }
    // The report texts are chosen in Chinese when messages are translated, otherwise in English.
    const Language language = messages_translated() ? Language::Chinese : Language::English;
    // Progress is drawn only on a terminal, so redirected standard error receives no
    // carriage-return lines.
    const bool progress = context.err_is_terminal && !options.quiet;

    platform::StopSignals signals;  // before the run's thread starts, so it inherits them
    // prepare_run returns either a RunReport saying why the run was refused, or a PreparedRun to
    // start.
    auto prepared = prepare_run(generate_request(options, stored.content, context),
                                {context.folders.data_parent, context.random, context.services});
    if (const auto* refused = std::get_if<run::RunReport>(&prepared)) {
        print(context.err_fd, error_line(end_words(*refused, context.folders, language)));
        return exit_failed;
    }
    BackgroundRun run(std::move(std::get<PreparedRun>(prepared)));
    int signal = 0;
    // Each pass waits up to 100 ms for a signal, so progress refreshes about ten times a second. A
    // signal only asks the run to stop, and the loop keeps waiting until generation has ended. If
    // a second signal arrives, it replaces the first in the exit status.
    while (!run.generated()) {
        if (const int caught = signals.wait(100)) {
            signal = caught;
            run.request_stop();
        }
        if (progress) show_progress(context.err_fd, run);
    }
    // The newline ends the progress line, so the messages that follow start on a fresh one.
    if (progress) print(context.err_fd, "\n");
    // finish gives the run's final report, and report_end turns it into the output lines and the
    // exit status.
    return report_end(run.finish(context.services), options, signal, language, context);
}

}  // namespace marvanel::cli
