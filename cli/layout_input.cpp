// SPDX-License-Identifier: MIT
#include "cli/layout_input.h"

#include <cerrno>

#include "cli/messages.h"
#include "platform/settings_read.h"
#include "settings/settings_sync.h"

namespace marvanel::cli {

std::variant<PlainControls, platform::Failure> load_layout(const std::string& named,
                                                           const platform::AppFolders& folders) {
    const std::string& path = named.empty() ? folders.settings_file : named;
    auto content = platform::read_settings_file(path);
    if (auto* error = std::get_if<platform::OsError>(&content)) {
        // Only the program's own file may be missing: a first start has none yet.
        if (!(named.empty() && error->code == ENOENT)) {
            return platform::Failure{
                platform::failure_kind_of_errno(error->code),
                fill(tr("cannot read the settings file %1 (%2)"), {path, error->reason()})};
        }
        content = std::string();
    }
    PlainControls controls;
    load_settings_text(controls, std::get<std::string>(content));
    return controls;
}

std::string load_settings_content(const std::string& named, const platform::AppFolders& folders) {
    auto content = platform::read_settings_file(named.empty() ? folders.settings_file : named);
    auto* text = std::get_if<std::string>(&content);
    return text ? std::move(*text) : std::string();
}

}  // namespace marvanel::cli
