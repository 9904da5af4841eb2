// SPDX-License-Identifier: MIT
// libFuzzer target for the functions that read outside text: the INI text functions, the
// number conversions, the integer-entry text, the checking service's reading of codes and
// client addresses and its escaping, the path from a set.ini text through the loader and the
// snapshot to a checked run, the command-line parser and the CSV fields import reads. Besides crashes and sanitizer
// reports it checks that a value written into any file content reads back, that nothing
// unescaped reaches a page, and that a run the checks accept gives whole lines, as many as
// asked, none twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/code_file_reader.h"
#include "cli/command_line.h"
#include "core/check_character.h"
#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/plain_controls.h"
#include "core/read_generation_settings.h"
#include "core/repeat_check.h"
#include "generation/csv_rows.h"
#include "generation/check_url.h"
#include "generation/label_layout.h"
#include "generation/run_checks.h"
#include "settings/settings_sync.h"
#include "tests/support/fake_secure_fill.h"

#include "core/integer_entry_text.h"
#include "core/number_conversion.h"
#include "platform/profile_text.h"
#include "serve/client_address.h"
#include "check/code_check.h"
#include "serve/code_input.h"
#include "serve/http_message.h"
#include "serve/pages.h"

namespace {

using namespace marvanel;

// A value reads back unchanged when reading has nothing to trim, unquote or cut.
bool reads_back_unchanged(std::string_view value) {
    if (value.size() > platform::profile_value_limit) return false;
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t')) {
        return false;
    }
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

void require(bool holds) {
    if (!holds) std::abort();
}

std::uint32_t standing_tick() {
    return 4242;  // a tick that stands still makes the exact chain repeat early
}

// A run of the layout a set.ini text gives, when the checks before a run accept it, in both
// modes with the repeat check a real run has; its lines must be whole, as many as asked for
// and never repeated.
void check_checked_run(std::string_view set_ini) {
    PlainControls controls;
    load_settings_text(controls, set_ini);
    GenerationSettings settings = read_generation_settings(controls);
    if (!quantity_accepted(settings.quantity_text)) return;
    // Kept small so every input runs fast: at most 300 lines and 200 KB.
    const std::uint64_t line_bytes = fixed_line_bytes(settings) + 2 + 12;
    settings.quantity = static_cast<std::int32_t>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(settings.quantity), 300,
                                 std::max<std::uint64_t>(1, 200'000 / line_bytes)}));
    const auto quantity = static_cast<std::uint64_t>(settings.quantity);
    if (most_distinct_lines(settings) < quantity) return;  // refused before any run
    for (const RandomMode mode : {RandomMode::Exact, RandomMode::Secure}) {
        RandomSource exact(standing_tick);
        SecureRandom secure(testing::fake_secure_fill);
        const auto gate = make_repeat_check(settings, quantity, testing::fake_secure_fill);
        std::string bytes;
        std::int64_t counted = 0;
        generate_codes(settings, LineSources{mode, &exact, &secure}, gate.get(),
                       [&](std::string_view block, std::int32_t lines) {
                           require(block.empty() || block.ends_with("\r\n"));
                           bytes += block;
                           counted += lines;
                           return true;
                       });
        require(counted == settings.quantity);
        std::unordered_set<std::string_view> seen;
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string_view line = std::string_view(bytes).substr(start, end - start);
            require(line.find('\n') == std::string_view::npos);
            require(seen.insert(line).second);
            if (!settings.sequence_enabled) require(line.size() == fixed_line_bytes(settings));
            if (settings.check_character) {
                require(has_valid_check_character(line, check_system(settings)));
            }
        }
        require(start == bytes.size());
        require(seen.size() == quantity);
    }
}

// The words of a command line, split at spaces; the parser must answer any of them.
void check_command_line(std::string_view text) {
    std::vector<std::string> words{"marvanel"};
    for (std::size_t at = 0; at <= text.size() && words.size() < 16;) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    const auto parsed =
        cli::parse_command_line(static_cast<int>(argv.size()), argv.data(), "0.0-fuzz");
    if (const auto* finished = std::get_if<cli::Finished>(&parsed)) {
        require(finished->exit_code == cli::exit_done || finished->exit_code == cli::exit_usage);
    }
}

// A row import reads gives the same fields again once written back as a CSV row.
void check_import_fields(std::string_view line) {
    const auto fields = cli::csv_fields(line);
    if (!fields) return;
    std::string row;
    for (std::size_t k = 0; k < fields->size(); ++k) {
        if (k > 0) row += ',';
        append_csv_field(row, (*fields)[k]);
    }
    require(cli::csv_fields(row) == fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    (void)truncate_to_int32(text_to_number(input));
    const std::string entry = integer_entry_text(input);
    // The rewritten text is a fixed point: reading it again gives the same text.
    require(integer_entry_text(entry) == entry);

    // The input is a file's content, a 0x01 byte, then the value to store.
    const std::size_t split = input.find('\x01');
    const std::string_view content = input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? "" : input.substr(split + 1);
    (void)platform::find_profile_value(content, "part1", "PrefixContent");
    const std::string written =
        platform::set_profile_value(content, "part1", "PrefixContent", value);
    if (reads_back_unchanged(value)) {
        require(platform::find_profile_value(written, "part1", "PrefixContent") == value);
    }
    // A code the service takes is short, whole UTF-8 without NUL, and trimmed.
    const serve::CodeInput code = serve::read_code(input);
    if (code.refusal == serve::CodeRefusal::None) {
        require(code.code.size() <= serve::max_code_bytes);
        require(code.code.find('\0') == std::string::npos);
        require(serve::read_code(code.code).code == code.code);
        (void)check::CodeCheck().readings(code.code);
    }
    // A decoded path is never longer than the text, and text without % is itself.
    const std::string decoded = serve::percent_decode(input);
    require(decoded.size() <= input.size());
    require(input.find('%') != std::string_view::npos || decoded == input);
    for (const char c : serve::html_escape(input)) {
        require(c != '<' && c != '>' && c != '"' && c != '\'');
    }
    // Without a trusted proxy the header is never believed.
    require(serve::client_address("192.0.2.1", input, {}) == "192.0.2.1");
    const std::string forwarded = serve::client_address("127.0.0.1", input, {"127.0.0.1"});
    require(forwarded == "127.0.0.1" || !serve::normal_address(forwarded).empty());
    (void)serve::rate_limit_key(forwarded);
    // Other sections and keys are found as before.
    require(platform::find_profile_value(written, "Sequence", "start") ==
          platform::find_profile_value(content, "Sequence", "start"));
    check_checked_run(content);
    // A label grid is taken only when every cell has room; an address only with one {code}.
    const auto labels = stored_label_layout(content);
    if (const auto* layout = std::get_if<LabelLayout>(&labels)) {
        require(layout->per_page() > 0 && layout->cell_width_mm() > layout->qr_mm &&
              layout->cell_height_mm() > layout->qr_mm);
    }
    const Text url = stored_check_url(content);
    if (!check_url_refused(url)) {
        require(url.empty() || url.find("{code}") == url.rfind("{code}"));
    }
    check_command_line(value);
    check_import_fields(input);
    return 0;
}
