// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/batch_commands.h"
#include "cli/console_command.h"
#include "cli/generate_command.h"
#include "cli/import_command.h"
#include "cli/messages.h"
#include "cli/register_command.h"
#include "cli/serve_command.h"
#include "cli/settings_command.h"
#include "cli/verify_command.h"
#include "platform/program_folder.h"
#include "platform/stop_signals.h"
#include "platform/tick_counter.h"

namespace marvanel::cli {
namespace {

// Every subcommand the program has; each adds its own options.
constexpr std::array<CommandAdder, 9> commands{
    add_generate_command, add_settings_command, add_serve_command,  add_verify_command,
    add_batches_command,  add_batch_command,    add_import_command, add_register_command,
    add_console_command};

constexpr std::string_view footer = R"(Without arguments, marvanel opens its window.

Examples:
  marvanel generate --quantity 5000 --secure
      5000 unguessable codes into data/key<time>.txt; prints the file's path
  marvanel generate --quantity 100000 --output - --encoding utf-8 --lf | gzip > codes.txt.gz
  marvanel settings --settings /srv/labels/set.ini
      the layout a run would use, in words, with a sample line
  marvanel serve --listen 127.0.0.1:8080 --trust-proxy 127.0.0.1
      buyers check codes at http://127.0.0.1:8080/ behind a reverse proxy
  marvanel verify A7K2-M9Q4 B3N8-P5R6
      whether each code is in the register, and its batch and line
  marvanel batch recall 12
      every code of batch 12 then checks as recalled
  marvanel register init --register postgresql://labels@db.example/codes --register-key FILE
      makes the register (and its key) for the commands that only read one
  marvanel console add-user maker
      an account for the maker's console; asks for its password twice, without echo

Exit status:
  0    done; for verify: every code is genuine
  1    failed: the settings file, the code file or the register could not be used, or the run
       was refused; for verify: a code is unknown, suspended or recalled
  2    bad usage: an unknown command or option, or a value that cannot be used
  130  stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM, after a whole line
       (serve ends with 0 after the requests under way))";

// "--batch" is the older spelling of the generate command, wherever it stands.
std::vector<std::string> with_batch_as_generate(int argc, const char* const* argv) {
    std::vector<std::string> args;
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--batch") {
            batch = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (batch) args.insert(args.begin(), "generate");
    return args;
}

// A line must start with a command or one of the few options of its own; anything else is
// named as the mistake, rather than "a command is required".
std::optional<std::string> unknown_first_word(const CLI::App& app, const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    const std::string& first = args.front();
    if (!first.starts_with('-')) {
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->check_name(first)) return std::nullopt;
        }
        return fill(tr("unknown command '%1'"), {first});
    }
    const std::string name = first.substr(0, first.find('='));
    for (const char* own : {"-h", "--help", "--help-all", "--version"}) {
        if (name == own) return std::nullopt;
    }
    return fill(tr("unknown option '%1'"), {first});
}

// CLI11's own messages, as English patterns and what each says in the user's language.
struct ParseErrorPattern {
    const char* pattern;  // over CLI11's English text; its groups are %1, %2
    const char* message;  // English, translated by tr()
};
constexpr ParseErrorPattern parse_error_patterns[] = {
    {R"(A subcommand is required)", "a command is required"},
    {R"((\S+) is required)", "%1 is required"},
    {R"((\S+) excludes (\S+))", "%1 cannot be given with %2"},
    {R"((\S+) requires (\S+))", "%1 needs %2"},
    {R"(The following arguments? (?:was|were) not expected: (.*))", "not expected: %1"},
    {R"((\S+): \d+ required \S+ missing)", "%1 needs a value"},
    {R"((\S+): Expected at most \d+ arguments?.*)", "%1 takes fewer values"},
    {R"(Could not convert: (\S+) = (.*))", "%1 cannot take '%2'"},
    {R"((\S+): (.*))", "%1: %2"},  // our own checks: the text is already translated
};

// A parse error in the user's language. A CLI11 text no pattern knows is shown as it is in
// English, and as a plain sentence without it in any other language.
std::string parse_error_text(const CLI::ParseError& error) {
    const std::string what = error.what();
    for (const ParseErrorPattern& p : parse_error_patterns) {
        std::smatch match;
        if (!std::regex_match(what, match, std::regex(p.pattern))) continue;
        const std::string first = match.size() > 1 ? match[1].str() : "";
        const std::string second = match.size() > 2 ? match[2].str() : "";
        return fill(tr(p.message), {first, second});
    }
    return messages_translated() ? tr("the command line cannot be read") : what;
}

}  // namespace

std::variant<Command, Finished> parse_command_line(int argc, const char* const* argv,
                                                   const std::string& version) {
    CLI::App app{"Makes batches of anti-counterfeit codes (防伪码).", "marvanel"};
    app.set_version_flag("--version", "marvanel " + version);
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.footer(std::string(footer));
    app.require_subcommand(1);
    Command chosen;
    for (CommandAdder add : commands) add(app, chosen);

    std::vector<std::string> args = with_batch_as_generate(argc, argv);
    if (auto unknown = unknown_first_word(app, args)) {
        return Finished{exit_usage, "", error_line(*unknown) + tr(usage_hint) + "\n"};
    }
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        return Finished{exit_done, app.help(), ""};
    } catch (const CLI::CallForAllHelp&) {
        return Finished{exit_done, app.help("", CLI::AppFormatMode::All), ""};
    } catch (const CLI::CallForVersion&) {
        return Finished{exit_done, "marvanel " + version + "\n", ""};
    } catch (const CLI::ParseError& error) {
        return Finished{exit_usage, "", error_line(parse_error_text(error)) + tr(usage_hint) + "\n"};
    }
    return chosen;
}

int main(int argc, const char* const* argv, const std::string& version) {
    use_locale_messages(locale_dir_beside(platform::program_folder()));
    auto parsed = parse_command_line(argc, argv, version);
    if (auto* finished = std::get_if<Finished>(&parsed)) {
        print(1, finished->out);
        print(2, finished->err);
        return finished->exit_code;
    }
    platform::ignore_broken_pipe();
    // The process's one exact source, as the window has it.
    RandomSource random(platform::tick_count_ms);
    CommandContext context{platform::app_folders(), random, RunServices{}, 1, 2,
                           ::isatty(2) == 1};
    return std::get<Command>(parsed)(context);
}

}  // namespace marvanel::cli
