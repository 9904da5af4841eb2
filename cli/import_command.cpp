// SPDX-License-Identifier: MIT
#include "cli/import_command.h"

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "cli/code_file_reader.h"
#include "cli/messages.h"
#include "cli/register_access.h"
#include "platform/process_identity.h"
#include "registry/open_register.h"

namespace marvanel::cli {
namespace {

struct ImportOptions {
    std::string file;
    RegisterChoice register_choice;
};

// Codes claimed in one transaction.
constexpr std::size_t codes_per_claim = 100'000;

struct ImportCounts {
    std::int64_t codes = 0;       // lines that hold a code
    std::int64_t imported = 0;
    std::int64_t repeated = 0;    // a second time within the file
    std::int64_t registered = 0;  // by an earlier batch
    std::array<std::int64_t, 3> refused{};  // by Refusal
    bool any_new = false;  // a code no batch holds yet was seen
};

// Claims the gathered codes for the batch and sorts the ones turned back into repeats
// within the file and codes of earlier batches.
void claim(registry::Register& reg, std::int64_t batch, std::vector<registry::ClaimedCode>& codes,
           ImportCounts& counts) {
    const std::vector<std::size_t> taken = reg.claim(batch, codes);
    counts.imported += static_cast<std::int64_t>(codes.size() - taken.size());
    for (const std::size_t k : taken) {
        const auto found = reg.look_up(codes[k].hash);
        ++(found && found->batch == batch ? counts.repeated : counts.registered);
    }
    codes.clear();
}

// The first reading: how many codes and refused lines the file holds, and whether any of
// its codes is new, so a file with nothing new leaves no batch behind.
ImportCounts survey(const std::string& path, registry::Register& reg) {
    ImportCounts counts;
    read_code_file(path, [&](const CodeFileLine& line) {
        if (line.refusal) {
            ++counts.refused[static_cast<std::size_t>(*line.refusal)];
            return;
        }
        ++counts.codes;
        if (!counts.any_new && !reg.look_up(reg.code_key().hash(line.code))) counts.any_new = true;
    });
    return counts;
}

// Registers the file's codes as a batch of its own, counting what it leaves out.
std::int64_t import_codes(const std::string& path, registry::Register& reg, ImportCounts& counts) {
    const std::int64_t batch = reg.begin_batch({.started_at = platform::iso_local_time(),
                                                .mode = "import",
                                                .layout = "imported from " + path,
                                                .layout_key = "import",
                                                .quantity = counts.codes,
                                                .file_path = path,
                                                .host = platform::host_name()});
    std::vector<registry::ClaimedCode> codes;
    read_code_file(path, [&](const CodeFileLine& line) {
        if (line.refusal) return;
        codes.push_back({reg.code_key().hash(line.code), line.number});
        if (codes.size() == codes_per_claim) claim(reg, batch, codes, counts);
    });
    claim(reg, batch, codes, counts);
    reg.finish_batch(batch, registry::Outcome::Complete, counts.imported,
                     platform::iso_local_time());
    return batch;
}

std::string left_out_line(const ImportCounts& counts) {
    if (counts.repeated == 0 && counts.registered == 0) return {};
    return fill(tr("not imported: %1 repeated within the file, %2 already registered"),
                {std::to_string(counts.repeated), std::to_string(counts.registered)});
}

std::string refused_line(const ImportCounts& counts) {
    const auto& r = counts.refused;
    if (r[0] + r[1] + r[2] == 0) return {};
    return fill(tr("refused lines: %1 empty, %2 over 4 KiB, %3 not a code (a comma or quote, "
                   "or no 防伪码 field)"),
                {std::to_string(r[static_cast<std::size_t>(Refusal::Empty)]),
                 std::to_string(r[static_cast<std::size_t>(Refusal::TooLong)]),
                 std::to_string(r[static_cast<std::size_t>(Refusal::NotACode)])});
}

int run_import(const ImportOptions& options, CommandContext& context) {
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(options.file, ignored).string();
    ImportCounts counts;
    std::int64_t batch = 0;
    try {
        auto reg = registry::open_or_make_register(
            register_location(options.register_choice, context.folders),
            options.register_choice.key_path);
        reg->recover_dead_batches();
        counts = survey(options.file, *reg);
        if (counts.any_new) {
            const ImportCounts surveyed = counts;
            counts = ImportCounts{.codes = surveyed.codes, .refused = surveyed.refused};
            batch = import_codes(options.file, *reg, counts);
        } else {
            counts.registered = counts.codes;  // every code is some batch's already
        }
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    } catch (const std::system_error& error) {
        // The system's reason comes in the locale's language.
        print(context.err_fd, error_line(fill(tr("cannot read the code file %1 (%2)"),
                                              {path, error.code().message()})));
        return exit_failed;
    } catch (const std::runtime_error& error) {
        // A workbook's own reason is English detail: a Chinese line names only the file.
        print(context.err_fd, error_line(messages_translated()
                                             ? fill(tr("cannot read the workbook %1"), {path})
                                             : std::string(error.what())));
        return exit_failed;
    }
    const bool none = counts.imported == 0;
    std::string report =
        none ? error_line(fill(tr("nothing new imported from %1"), {path}))
             : fill(tr("batch %1: imported %2 codes from %3"),
                    {std::to_string(batch), std::to_string(counts.imported), path}) +
                   "\n";
    for (const std::string& line : {left_out_line(counts), refused_line(counts)}) {
        if (!line.empty()) report += none ? error_line(line) : line + "\n";
    }
    print(none ? context.err_fd : context.out_fd, report);
    return none ? exit_failed : exit_done;
}

}  // namespace

void add_import_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<ImportOptions>();
    auto* import =
        app.add_subcommand("import", "Register a code file made earlier as a batch of its own");
    import
        ->add_option("FILE", options->file,
                     "A code file: one code a line (GBK or UTF-8), or this program's own CSV "
                     "or .xlsx, whose 防伪码 column is read")
        ->required();
    add_register_options(*import, options->register_choice);
    import->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_import(*options, context); };
    });
}

}  // namespace marvanel::cli
