// SPDX-License-Identifier: MIT
#include "ui/run_status.h"

#include "platform/gbk_encoding.h"
#include "generation/report_words.h"

namespace marvanel::ui {

// Checks in order: a file larger than desktop_open_limit is never opened, a missing shell_open
// service counts as opened, and otherwise the service's result decides.
FileHandOff hand_to_desktop(const run::RunReport& report, const RunServices& services) {
    if (report.file_size > desktop_open_limit) return FileHandOff::TooLarge;
    if (services.shell_open && !services.shell_open(report.file)) return FileHandOff::OpenFailed;
    return FileHandOff::Opened;
}

Text run_status_text(const run::RunReport& report, const platform::AppFolders& folders,
                     FileHandOff hand_off) {
    constexpr Language chinese = Language::Chinese;
    // Built lazily, so the shown path is made only for stopped and complete runs.
    const auto shown = [&] {
        return platform::utf8_to_gbk(
            shown_output(report.file, folders.data_parent, folders.beside_program, chinese));
    };
    switch (report.end) {
        case run::RunEnd::Refused:
        case run::RunEnd::Failed:
            // hand_off is not used for these ends; the failure text alone explains them.
            return failure_text(report, chinese);
        case run::RunEnd::Stopped:
            return stopped_run_text(report, shown(), chinese);
        case run::RunEnd::Complete:
            break;
    }
    Text status = run_finished_text(report.quantity_text, report.seconds, hand_off, shown(),
                                    report.file_size, report.batch, chinese);
    // A file of several sheets adds their count to the status; a single sheet adds nothing.
    if (report.sheets > 1) status += sheets_text(report.sheets, chinese);
    return status;
}

}  // namespace marvanel::ui
