// SPDX-License-Identifier: MIT
#include "cli/import_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/messages.h"
#include "cli/register_access.h"
#include "platform/process_identity.h"
#include "platform/unique_fd.h"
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
    std::int64_t imported = 0;
    std::int64_t repeated = 0;    // a second time within the file
    std::int64_t registered = 0;  // by an earlier batch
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

std::int64_t count_codes(int fd) {
    LineReader lines(fd);
    std::int64_t count = 0;
    while (const auto line = lines.next()) count += code_from_line(*line).empty() ? 0 : 1;
    return count;
}

int run_import(const ImportOptions& options, CommandContext& context) {
    platform::UniqueFd fd(::open(options.file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        print(context.err_fd, error_line(options.file + ": " + std::strerror(errno)));
        return exit_failed;
    }
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(options.file, ignored).string();
    ImportCounts counts;
    std::int64_t batch = 0;
    try {
        auto reg =
            registry::open_register(register_location(options.register_choice, context.folders),
                                    options.register_choice.key_path);
        reg->recover_dead_batches();
        const std::int64_t quantity = count_codes(fd.get());
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
            throw std::system_error(errno, std::generic_category(), "seek");
        }
        batch = reg->begin_batch({.started_at = platform::iso_local_time(),
                                  .mode = "import",
                                  .layout = "imported from " + path,
                                  .layout_key = "import",
                                  .quantity = quantity,
                                  .file_path = path,
                                  .host = platform::host_name()});
        LineReader lines(fd.get());
        std::vector<registry::ClaimedCode> codes;
        std::int64_t line_number = 0;
        while (const auto line = lines.next()) {
            ++line_number;
            const std::string code = code_from_line(*line);
            if (code.empty()) continue;
            codes.push_back({reg->code_key().hash(code), line_number});
            if (codes.size() == codes_per_claim) claim(*reg, batch, codes, counts);
        }
        claim(*reg, batch, codes, counts);
        reg->finish_batch(batch, registry::Outcome::Complete, counts.imported,
                          platform::iso_local_time());
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, error_line(error.what()));
        return exit_failed;
    } catch (const std::system_error& error) {
        print(context.err_fd, error_line(options.file + ": " + error.what()));
        return exit_failed;
    }
    print(context.out_fd, "batch " + std::to_string(batch) + ": imported " +
                              std::to_string(counts.imported) + " codes from " + path + "\n");
    if (counts.repeated > 0 || counts.registered > 0) {
        print(context.out_fd, "not imported: " + std::to_string(counts.repeated) +
                                  " repeated within the file, " +
                                  std::to_string(counts.registered) + " already registered\n");
    }
    return exit_done;
}

}  // namespace

void add_import_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<ImportOptions>();
    auto* import =
        app.add_subcommand("import", "Register a code file made earlier as a batch of its own");
    import->add_option("FILE", options->file, "A code file, one code a line (GBK or UTF-8)")
        ->required();
    add_register_options(*import, options->register_choice);
    import->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_import(*options, context);
};
}  // namespace marvanel::cli
);
}

}  // namespace marvanel::cli
