// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/layout_text.h"
#include "core/code_reading.h"
#include "registry/register.h"

namespace marvanel::check {

/// How the codes of some batches read: their layout's rules and, where the layout is known,
/// the shape of every line it makes.
struct LayoutRule {
    CodeReading reading;
    /// None: any code that `reading` reads, with its check character right, may be one.
    std::optional<BatchLayout> layout;
};

/// The one policy for reading a typed code, below every front end: which texts the register
/// may hold for it, or that no batch could have made it (`invalid`).
class CodeCheck {
  public:
    /// Codes read as typed, none of them invalid but the empty and the control characters.
    CodeCheck();
    explicit CodeCheck(std::vector<LayoutRule> rules);

    /// The rules of the batches' stored layouts; a batch whose layout text is of another
    /// form (an import) may hold any code as typed. With no batch at all, nothing is known
    /// of the codes, so they are read as typed.
    static CodeCheck of_batches(const std::vector<registry::Batch>& batches);

    /// The texts the register may hold for a typed code (UTF-8, its blanks already
    /// trimmed), in the order to look them up, the code as typed first where it can be one.
    /// Empty when no rule could have made it: the code is `invalid`.
    std::vector<std::string> readings(std::string_view code) const;

  private:
    std::vector<LayoutRule> rules_;
};

/// Whether a line of GBK bytes has the shape the layout gives its lines: its fixed texts,
/// its drawn characters from the zones' sets, its sequence number, its check character.
bool fits_layout(std::string_view gbk_line, const BatchLayout& layout);

/// The first reading the register holds, else the first reading: the code as typed wins,
/// and another reading is looked up only where there are several.
const std::string& registered_reading(const std::vector<std::string>& readings,
                                      const std::function<bool(const std::string&)>& registered);

}  // namespace marvanel::check
