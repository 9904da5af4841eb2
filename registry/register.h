// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "registry/code_key.h"

namespace marvanel::registry {

/// A refused or failed register operation; the text names the file or server and the reason.
class RegisterError : public std::runtime_error {
  public:
    /// What went wrong, for callers that answer each differently.
    enum class Kind {
        Busy,     // another program holds it, or the server is overloaded: try again later
        Absent,   // no register there: no file, an empty file, a database without its tables
        Corrupt,  // unreadable, or holding what this program never stores
        Key,      // its key file is missing, unreadable, open to others, or another key
        Io,       // the disk or the network failed
        Denied,   // no right to read or change it
        Version,  // made by another version of the program: newer, or older and not migrated
    };

    /// A failure of the kind, with a text naming the register and the reason.
    RegisterError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}

    /// What went wrong.
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

/// "busy", "absent", "corrupt", "key", "io", "denied", "version".
std::string_view error_kind_name(RegisterError::Kind kind);

/// A code's keyed hash: what the register keeps instead of the code's text.
using CodeHash = std::uint64_t;

/// How a batch's run ended.
enum class Outcome { Running, Complete, Stopped, Failed, Interrupted };

/// Whether a batch's codes are live.
enum class BatchState { Active, Suspended, Recalled };

/// What a batch is, as its maker describes it; each may be empty.
struct BatchFacts {
    std::string product;  // 产品名称 (UTF-8)
    std::string made_on;  // 生产日期: YYYY-MM-DD
    std::string note;     // 备注 (UTF-8)
};

/// What a run tells the register when it starts.
struct NewBatch {
    std::string started_at;   // ISO 8601 with the offset
    std::string mode;         // "exact" or "secure"
    std::string layout;       // the settings snapshot as readable text
    std::string layout_key;   // equal for runs whose codes come from the same code space
    std::int64_t quantity = 0;
    std::string file_path;    // UTF-8
    std::string host;
    bool owns_file = false;   // the file was made for this batch alone: recovery may cut it
    /// The sequence prefix (UTF-8) of a numbered batch; none without sequence numbers.
    std::optional<std::string> sequence_prefix = {};
    std::int64_t sequence_start = 0;  // the number before its first line
    BatchFacts facts = {};
};

/// One batch as the register holds it.
struct Batch {
    std::int64_t number = 0;
    std::string started_at;
    std::string ended_at;  // empty while running
    std::string mode;
    std::string layout;
    std::int64_t quantity = 0;
    std::int64_t lines = 0;
    Outcome outcome = Outcome::Running;
    BatchState state = BatchState::Active;
    std::string file_path;
    std::string host;
    BatchFacts facts = {};
};

/// One code of a block being claimed: its hash and its line number in the run.
struct ClaimedCode {
    CodeHash hash;
    std::int64_t line;
};

/// What the register knows of a code, without counting anything.
struct Lookup {
    std::int64_t batch = 0;
    std::int64_t line = 0;
    BatchState state = BatchState::Active;
    std::int64_t checks = 0;
    std::string first_checked_at;  // empty before the first check
};

/// Who asked, for the check log and the first check's place.
struct CheckRequest {
    std::string at;  // ISO 8601 with the offset
    std::string client_network;  // the client's /24 (IPv4) or /48 (IPv6), never its address
    std::string user_agent;
};

/// A buyer's report of a fake. The code is kept only as its keyed hash.
struct Report {
    std::int64_t number = 0;  // given by the register
    std::string at;           // ISO 8601 with the offset
    CodeHash code_hash = 0;
    std::int64_t batch = 0;   // 0 when the code is not registered
    std::int64_t line = 0;
    std::string network;      // the client's /24 (IPv4) or /48 (IPv6), never its address
    std::string place;        // 购买地点或店铺
    std::string city;         // 城市
    std::string contact;      // 联系方式, may be empty
    std::string note;         // 说明, at most 500 characters
};

/// A batch's checks so far.
struct BatchChecks {
    std::int64_t batch = 0;
    std::int64_t checks = 0;
    std::string first_checked_at;  // empty before the first check
    std::string last_checked_at;
};

/// Checks on one day (YYYY-MM-DD, in the time they were stored with) of one batch.
struct DayChecks {
    std::string day;
    std::int64_t batch = 0;  // 0: codes no batch holds
    std::int64_t checks = 0;
};

/// A registered code checked as a copied label would be.
struct CopiedCode {
    std::int64_t batch = 0;
    std::int64_t line = 0;
    std::int64_t checks = 0;
    std::int64_t networks = 0;  // distinct client networks it was checked from
    std::string first_checked_at;
    std::string last_checked_at;
};

/// A client network that checked many unknown codes within one hour.
struct GuessingClient {
    std::string network;
    std::string hour;  // the hour's start: YYYY-MM-DDTHH
    std::int64_t unknown_checks = 0;
};

/// What the copy and guessing lists count as suspicious.
struct SuspicionLimits {
    std::int64_t min_networks = 3;         // a code checked from this many networks, or
    std::int64_t max_checks = 5;           // more checks than this, is a copy
    std::int64_t unknown_per_hour = 20;    // more unknown checks than this in an hour is guessing
};

/// The answer to a buyer's check.
struct CheckResult {
    enum class Status { Genuine, Unknown, Suspended, Recalled };
    Status status = Status::Unknown;
    std::int64_t checks = 0;  // including this one; registered codes only
    std::string first_checked_at;
    std::int64_t batch = 0;
};

/// The register of issued codes, over SQLite or PostgreSQL. Every method either does all
/// of its work, committed, or throws RegisterError having done none of it. A stored state
/// or outcome this program does not know makes the register corrupt, never a guess.
class Register {
  public:
    virtual ~Register() = default;

    /// Records a running batch and returns its number.
    virtual std::int64_t begin_batch(const NewBatch& batch) = 0;
    /// Registers the codes for the batch in one transaction, committed on return. Returns
    /// the positions (into `codes`) of codes already registered, which were not inserted.
    virtual std::vector<std::size_t> claim(std::int64_t batch,
                                           std::span<const ClaimedCode> codes) = 0;
    /// Records how the batch ended and how many lines reached its file.
    virtual void finish_batch(std::int64_t batch, Outcome outcome, std::int64_t lines,
                              const std::string& ended_at) = 0;
    /// Codes registered so far under this layout key, for the code-space check.
    virtual std::int64_t codes_for_layout(const std::string& layout_key) = 0;
    /// The highest sequence number any batch with this prefix (UTF-8) has claimed a line
    /// for; none when no numbered batch has the prefix.
    virtual std::optional<std::int64_t> last_sequence_number(const std::string& prefix) = 0;

    /// The code's record, without counting a check; none when it is not registered.
    virtual std::optional<Lookup> look_up(CodeHash hash) = 0;
    /// A buyer's check: counts it in one statement, logs it (unknown codes too).
    virtual CheckResult count_check(CodeHash hash, const CheckRequest& request) = 0;

    /// Every batch, oldest first.
    virtual std::vector<Batch> batches() = 0;
    /// Sets a batch's state; false when there is no such batch.
    virtual bool set_state(std::int64_t batch, BatchState state) = 0;
    /// Replaces a batch's facts; false when there is no such batch.
    virtual bool set_facts(std::int64_t batch, const BatchFacts& facts) = 0;

    /// A writer's step: marks the batches of runs that died as interrupted, with the lines
    /// their files hold; a run's own file on this machine is cut back to its last whole line.
    /// Returns their numbers. Opening never does this.
    virtual std::vector<std::int64_t> recover_dead_batches() = 0;
    /// Whether this connection may change the register: claim codes and count checks.
    virtual bool writable() = 0;

    // The maker's console and buyers' reports.

    /// Stores a report and returns its number.
    virtual std::int64_t add_report(const Report& report) = 0;
    /// Every report, newest first.
    virtual std::vector<Report> reports() = 0;
    // The lists below read the check log, so they cover the days it keeps. Days and hours
    // are those of the times as stored, with their own offset.

    /// Checks per batch, for every batch checked at least once.
    virtual std::vector<BatchChecks> batch_checks() = 0;
    /// Checks per day and batch from `since_day` (YYYY-MM-DD) on, oldest first.
    virtual std::vector<DayChecks> checks_per_day(const std::string& since_day) = 0;
    /// Registered codes whose checks look like a copied label's, most checks first.
    virtual std::vector<CopiedCode> copied_codes(const SuspicionLimits& limits) = 0;
    /// Networks that checked more unknown codes in an hour than the limit, newest first.
    virtual std::vector<GuessingClient> guessing_clients(const SuspicionLimits& limits) = 0;
    /// Removes the check log's rows older than `before` (ISO 8601); returns how many.
    virtual std::int64_t forget_checks_before(const std::string& before) = 0;

    /// Adds a console account with its crypto_pwhash_str hash; false when the name is taken.
    virtual bool add_account(const std::string& name, const std::string& password_hash) = 0;
    /// Removes a console account; false when there is none of that name.
    virtual bool remove_account(const std::string& name) = 0;
    /// The account's password hash; none when there is no such account.
    virtual std::optional<std::string> account_password_hash(const std::string& name) = 0;

    /// The key the codes are hashed with.
    virtual const CodeKey& code_key() const = 0;
    /// Where the register is, as a person reads it: a file path or a URL without password.
    virtual std::string location() const = 0;
};

/// What the program opening a register may do to it.
enum class OpenMode {
    Existing,  // a register that is there and current; opening writes nothing
    Writer,    // made when missing, its schema brought up to date
};

/// "running", "complete", "stopped", "failed", "interrupted": the stored names.
std::string_view outcome_name(Outcome outcome);
/// The outcome a stored name stands for; none for another text.
std::optional<Outcome> outcome_from_name(std::string_view name);
/// "active", "suspended", "recalled": the stored names.
std::string_view state_name(BatchState state);
/// The state a stored name stands for; none for another text.
std::optional<BatchState> state_from_name(std::string_view name);

}  // namespace marvanel::registry
