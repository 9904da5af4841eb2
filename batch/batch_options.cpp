// SPDX-License-Identifier: MIT
#include "batch/batch_options.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>

namespace marvanel::batch {

// Each argument is cut at its first '=' before the lookup, so "--output=codes.txt" counts as
// "--output". An argument with no '=' is compared whole. A name must match exactly: "--lfx" or
// "-style=fusion" matches nothing. The scan returns at the first match, and with no arguments
// after the program name it returns false.
bool wants_command_line(int argc, const char* const* argv) {
    // Qt's own options have one dash; any of ours means the command line, even misspelt
    // as "--quantity 5" without "--batch", which then gets a usage error, not a window.
    static constexpr std::string_view ours[] = {"--batch", "--settings", "--quantity", "--secure",
                                                "--exact", "--output",   "--encoding", "--lf",
                                                "--quiet", "--help",     "-h",         "--version"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::string_view name = arg.substr(0, arg.find('='));
        for (std::string_view option : ours) {
            if (name == option) return true;
        }
    }
    return false;
}

std::variant<BatchOptions, Finished> parse_options(int argc, const char* const* argv,
                                                   const std::string& version) {
    BatchOptions options;
    bool batch = false;
    bool secure = false;
    bool exact = false;
    std::string quantity;
    // CLI11 accepts only "gbk" or "utf-8" here, so the utf8 flag below is set only by the exact
    // text "utf-8".
    std::string encoding = "gbk";
    CLI::App app{"Makes a batch of anti-counterfeit codes as the window would, without a window.",
                 "marvanel"};
    app.set_version_flag("--version", "marvanel " + version);
    // Because "--batch" is required, a line with "--quantity 5" but no "--batch" fails to parse
    // and ends as a Finished result with exit status 2.
    app.add_flag("--batch", batch, "Make codes without a window (required)")->required();
    app.add_option("--settings", options.settings_path, "Settings file (default: set.ini)")
        ->type_name("FILE");
    // The quantity is kept as typed text rather than parsed as a number, so the run can check it
    // as the window checks its field. The option pointer is kept so the count can be read after
    // parsing.
    auto* quantity_option =
        app.add_option("--quantity", quantity, "Codes to make (1 to 2147483647)")->type_name("N");
    auto* secure_flag = app.add_flag("--secure", secure, "Unguessable codes from the OS");
    // Giving both "--secure" and "--exact" is a parse error with exit status 2, so at most one of
    // the mode assignments below takes effect.
    app.add_flag("--exact", exact, "Codes from the tick-seeded generator")->excludes(secure_flag);
    app.add_option("--output", options.output,
                   "File to append to, or - for standard output (default: data/key<time>.txt)")
        ->type_name("PATH");
    app.add_option("--encoding", encoding, "Text encoding of the codes (default: gbk)")
        ->check(CLI::IsMember({"gbk", "utf-8"}));
    app.add_flag("--lf", options.lf, "End lines with LF instead of CR LF");
    app.add_flag("--quiet", options.quiet, "Print nothing on standard error but errors");

    // CLI11's help, version and error text is collected here rather than printed, so the caller
    // chooses where it goes.
    std::ostringstream out;
    std::ostringstream err;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 throws for help and version as well as for errors. app.exit returns 0 for the
        // first two and a nonzero code for the rest. Every nonzero code becomes 2, the usage
        // status.
        const int code = app.exit(error, out, err);
        return Finished{code == 0 ? 0 : 2, out.str(), err.str()};
    }
    // When "--quantity" was not given, the optional stays empty and the quantity from set.ini
    // applies.
    if (quantity_option->count() > 0) options.quantity = quantity;
    // With neither flag, the mode stays empty and set.ini's choice is used.
    if (secure) options.mode = RandomMode::Secure;
    if (exact) options.mode = RandomMode::Exact;
    options.utf8 = encoding == "utf-8";
    return options;
}

}  // namespace marvanel::batch
