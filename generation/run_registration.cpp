// SPDX-License-Identifier: MIT
#include "generation/run_registration.h"

#include <algorithm>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "platform/gbk_encoding.h"
#include "platform/process_identity.h"

namespace marvanel {
namespace {

// Lines end in CR LF, and the code a line stands for leaves these two bytes out.
constexpr std::string_view line_end = "\r\n";

// A line whose bytes are all below 0x80 reads the same in GBK and UTF-8, so it is hashed as it is,
// with no conversion.
bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

int most_claim_rounds(const GenerationSettings& settings) {
    // A line's own number stays, so only its random characters can change: none, or few.
    const std::uint64_t choices = random_line_count(settings);
    // With one choice or none, a single round claims the lines, and a line turned back there
    // throws at round 1. Otherwise there are twenty rounds per choice, capped at 10 000: 100
    // choices give 2000 rounds, 1000 give 10 000.
    if (choices <= 1) return 1;
    return static_cast<int>(std::min<std::uint64_t>(10'000, 20 * choices));
}

RunRegistration::RunRegistration(std::unique_ptr<registry::Register> reg, std::int64_t batch,
                                 const GenerationSettings& settings, SecureFill secure_fill)
    : register_(std::move(reg)),
      batch_(batch),
      settings_(settings),
      width_(number_width(settings)),
      most_rounds_(most_claim_rounds(settings)),
      secure_(std::move(secure_fill)) {}

// Splits each block at its LF bytes into places_, in block order, so a place's index k is the
// line's offset from next_line_. A last line with no LF runs to its block's end.
void RunRegistration::find_lines(std::span<const QueuedBlock> blocks) {
    places_.clear();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Text& bytes = blocks[b].bytes;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t end = bytes.find('\n', at);
            end = end == Text::npos ? bytes.size() : end + 1;
            places_.push_back({b, at, end - at});
            at = end;
        }
    }
}

void RunRegistration::hash_lines(std::span<const QueuedBlock> blocks,
                                 const std::vector<std::size_t>& which) {
    // The code is the line's text without its line end, hashed in UTF-8, as it is typed
    // into a check.
    codes_.clear();
    // Only the lines named in which are hashed, and each code carries its run line number,
    // next_line_ + k. utf8_ is refilled for each converted line, and its hash is taken before the
    // next conversion.
    for (const std::size_t k : which) {
        const LinePlace& place = places_[k];
        std::string_view line(blocks[place.block].bytes.data() + place.start, place.length);
        line.remove_suffix(line.ends_with(line_end) ? 2 : 0);
        if (!ascii(line)) {
            utf8_ = platform::gbk_to_utf8(line);
            line = utf8_;
        }
        codes_.push_back(
            {register_->code_key().hash(line), next_line_ + static_cast<std::int64_t>(k)});
    }
}

void RunRegistration::redraw(std::span<QueuedBlock> blocks, std::vector<std::size_t> which) {
    // Last line first: a fresh line may differ in length, and the places before it stay.
    std::sort(which.begin(), which.end());
    // Replacing from the back keeps the starts of earlier places valid even when a fresh line is
    // longer or shorter. find_lines then rebuilds every place.
    for (auto k = which.rbegin(); k != which.rend(); ++k) {
        const LinePlace& place = places_[*k];
        // The fresh line keeps the number of the line it replaces, so only its random characters
        // differ.
        Text fresh = build_secure_line(settings_, static_cast<std::int32_t>(next_line_ + *k),
                                       width_, secure_);
        fresh += line_end;
        blocks[place.block].bytes.replace(place.start, place.length, fresh);
    }
    find_lines(blocks);
    replaced_ += static_cast<std::int64_t>(which.size());
}

void RunRegistration::hash_block(const Text& block, std::int32_t lines,
                                  std::vector<std::uint64_t>& hashes) const {
    // The code is the line's text without its line end, hashed in UTF-8, as it is typed
    // into a check. Converted lines go into one buffer, viewed once it is complete.
    std::vector<std::string_view> codes;
    // Views into utf8 are made only after the loop, because appending may move its bytes and leave
    // earlier views dangling. Each converted segment ends where the next one begins, or at the
    // buffer's end.
    std::vector<std::pair<std::size_t, std::size_t>> converted;  // line, offset in utf8
    std::string utf8;
    const auto wanted = static_cast<std::size_t>(lines);
    codes.reserve(wanted);
    // Stops after `lines` lines, so hashes never holds more than that; it holds fewer when the
    // block has fewer lines.
    for (std::size_t at = 0; at < block.size() && codes.size() < wanted;) {
        std::size_t end = block.find('\n', at);
        end = end == Text::npos ? block.size() : end + 1;
        std::string_view line(block.data() + at, end - at);
        line.remove_suffix(line.ends_with(line_end) ? 2 : 0);
        if (!ascii(line)) {
            converted.emplace_back(codes.size(), utf8.size());
            utf8 += platform::gbk_to_utf8(line);
        }
        codes.push_back(line);
        at = end;
    }
    for (std::size_t k = 0; k < converted.size(); ++k) {
        const std::size_t end = k + 1 < converted.size() ? converted[k + 1].second : utf8.size();
        codes[converted[k].first] =
            std::string_view(utf8).substr(converted[k].second, end - converted[k].second);
    }
    hashes.resize(codes.size());
    register_->code_key().hash_many(codes, hashes);
}

bool RunRegistration::claim(std::span<QueuedBlock> blocks, const std::stop_token& stop) {
    find_lines(blocks);
    // Hashes made by hash_block are used only when every block carries exactly one per line.
    const bool hashed = std::all_of(blocks.begin(), blocks.end(), [](const QueuedBlock& block) {
        return block.hashes.size() == static_cast<std::size_t>(block.lines);
    });
    std::vector<std::size_t> pending(places_.size());
    for (std::size_t k = 0; k < pending.size(); ++k) pending[k] = k;
    // Each round claims the pending lines. register_->claim returns the positions in codes_ whose
    // codes were already held; these map back through pending to place indices and are redrawn
    // next round. For example, pending {3,7,9} with taken {1} leaves pending {7}.
    for (int round = 0; !pending.empty(); ++round) {
        if (stop.stop_requested()) return false;
        if (round == most_rounds_) {
            // The register holds every code the layout can make: it refuses any more.
            throw registry::RegisterError(
                registry::RegisterError::Kind::Denied,
                "no unused code is left for line " +
                    std::to_string(next_line_ + static_cast<std::int64_t>(pending.front())) +
                    ": the register holds every code this layout can make for it");
        }
        if (round > 0) redraw(blocks, pending);
        // Round 0 with every line pending and every block hashed uses the ready hashes, numbered
        // in order. Later rounds hash only the redrawn lines.
        if (round == 0 && hashed && places_.size() == pending.size()) {
            codes_.clear();
            for (const QueuedBlock& block : blocks) {
                for (const std::uint64_t hash : block.hashes) {
                    codes_.push_back({hash, next_line_ + static_cast<std::int64_t>(codes_.size())});
                }
            }
        } else {
            hash_lines(blocks, pending);
        }
        std::vector<std::size_t> taken = register_->claim(batch_, codes_);
        for (std::size_t& position : taken) position = pending[position];
        pending = std::move(taken);
    }
    // next_line_ moves past the chunk only once all its lines are claimed, so the next chunk's
    // numbers follow on.
    next_line_ += static_cast<std::int64_t>(places_.size());
    return true;
}

void RunRegistration::finish(registry::Outcome outcome, std::int64_t lines) {
    // The batch's end time is read here, when the run is finished.
    register_->finish_batch(batch_, outcome, lines, platform::iso_local_time());
}

}  // namespace marvanel
