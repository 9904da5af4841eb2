// SPDX-License-Identifier: MIT
// Placeholder bodies until both stores keep the console's records; removed with them.
#include "registry/register.h"

namespace marvanel::registry {
namespace {
// Marked [[noreturn]], so each body below can end without returning its declared type; every call
// throws an Absent RegisterError with the same text.
[[noreturn]] void not_kept() { throw RegisterError(RegisterError::Kind::Absent, "not kept yet"); }
}  // namespace

// The header declares these methods pure virtual, so every concrete register must still override
// them; these bodies run only when an override calls one by its qualified name, such as
// Register::reports().
std::int64_t Register::add_report(const Report&) { not_kept(); }
std::vector<Report> Register::reports() { not_kept(); }
std::vector<BatchChecks> Register::batch_checks() { not_kept(); }
std::vector<DayChecks> Register::checks_per_day(const std::string&) { not_kept(); }
std::vector<CopiedCode> Register::copied_codes(const SuspicionLimits&) { not_kept(); }
std::vector<GuessingClient> Register::guessing_clients(const SuspicionLimits&) { not_kept(); }
std::int64_t Register::forget_checks_before(const std::string&) { not_kept(); }
bool Register::add_account(const std::string&, const std::string&) { not_kept(); }
bool Register::remove_account(const std::string&) { not_kept(); }
std::optional<std::string> Register::account_password_hash(const std::string&) { not_kept(); }

}  // namespace marvanel::registry
