// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "core/generation_settings.h"
#include "core/secure_random.h"
#include "core/text.h"
#include "registry/register.h"
#include "generation/block_queue.h"

namespace marvanel {

/// Redraw rounds a chunk may take before its layout counts as used up: enough that a code
/// left free among many is found all but surely, fewer where the layout has few codes.
int most_claim_rounds(const GenerationSettings& settings);

/// A run's batch in the register: every line is claimed there, and committed, before it
/// may be written. Lines come in chunks, in the order of the run.
class RunRegistration {
  public:
    RunRegistration(std::unique_ptr<registry::Register> reg, std::int64_t batch,
                    const GenerationSettings& settings, SecureFill secure_fill);

    /// Claims the lines of the blocks (GBK, each ending in CR LF), in the blocks themselves,
    /// in one transaction; a block's hashes made already by hash_block are used as they are.
    /// A line whose code is registered already, by an earlier batch or earlier in this run,
    /// is replaced in place by a fresh one of the same line number and claimed in turn: the
    /// register's key keeps the run free of repeats too. False when `stop` came first: the
    /// blocks are not to be written. Throws registry::RegisterError when the register fails
    /// or no unused code is left for a line.
    bool claim(std::span<QueuedBlock> blocks, const std::stop_token& stop);

    /// The register's hashes of a block's `lines` lines (GBK, each ending in CR LF) into
    /// `hashes`. On any thread: the threads that make the lines hash them, not the writer.
    void hash_block(const Text& block, std::int32_t lines,
                    std::vector<std::uint64_t>& hashes) const;

    /// Records how the run ended and how many lines reached the file. Throws
    /// registry::RegisterError.
    void finish(registry::Outcome outcome, std::int64_t lines);

    /// Lines replaced so far because the register held their codes.
    std::int64_t replaced() const { return replaced_; }

  private:
    // Where a line of the blocks lies: its block, and its bytes there with the line end.
    struct LinePlace {
        std::size_t block;
        std::size_t start;
        std::size_t length;
    };

    void find_lines(std::span<const QueuedBlock> blocks);
    void hash_lines(std::span<const QueuedBlock> blocks, const std::vector<std::size_t>& which);
    void redraw(std::span<QueuedBlock> blocks, std::vector<std::size_t> which);

    std::unique_ptr<registry::Register> register_;
    std::int64_t batch_;
    GenerationSettings settings_;
    std::int32_t width_;
    int most_rounds_;
    SecureRandom secure_;
    std::int64_t next_line_ = 1;  // the run's number of the chunk's first line
    std::int64_t replaced_ = 0;
    std::vector<LinePlace> places_;  // the lines of the blocks being claimed, in order
    std::vector<registry::ClaimedCode> codes_;
    std::string utf8_;
};

}  // namespace marvanel
