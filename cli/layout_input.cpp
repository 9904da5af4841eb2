// SPDX-License-Identifier: MIT
#include "cli/layout_input.h"

#include <cerrno>

#include "cli/messages.h"
#include "platform/settings_read.h"

namespace marvanel::cli {

StoredSettings read_stored_settings(const std::string& named, const platform::AppFolders& folders) {
    const std::string& path = named.empty() ? folders.settings_file : named;
    auto content = platform::read_settings_file(path);
    if (auto* error = std::get_if<platform::OsError>(&content)) {
        // Only the program's own file may be missing: a first start has none yet.
        if (named.empty() && error->code == ENOENT) return {};
        return {{}, platform::Failure{
                       platform::failure_kind_of_errno(error->code),
                       fill(tr("cannot read the settings file %1 (%2)"), {path, error->reason()})}};
    }
    return {std::move(std::get<std::string>(content)), {}};
}

}  // namespace marvanel::cli
