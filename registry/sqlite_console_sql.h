// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// The console's queries on the checks file. Each is read in the order of one of the check
// log's indexes (sqlite_checks_v2.sql), so none sorts or scans the whole log.
namespace marvanel::registry::console_sql {

inline constexpr std::string_view batch_checks =
    "SELECT batch, count(*), min(at), max(at) FROM check_log WHERE batch > 0 "
    "GROUP BY batch ORDER BY batch";

// ?1: the first day.
inline constexpr std::string_view checks_per_day =
    "SELECT substr(at, 1, 10), batch, count(*) FROM check_log WHERE substr(at, 1, 10) >= ?1 "
    "GROUP BY substr(at, 1, 10), batch ORDER BY substr(at, 1, 10), batch";

// ?1: networks that make a copy; ?2: checks above which a code is one.
inline constexpr std::string_view copied_codes =
    "SELECT batch, code_hash, count(*), count(DISTINCT client_network), min(at), max(at) "
    "FROM check_log WHERE batch > 0 GROUP BY batch, code_hash "
    "HAVING count(DISTINCT client_network) >= ?1 OR count(*) > ?2";

// ?1: unknown checks in an hour above which a network is guessing.
inline constexpr std::string_view guessing_clients =
    "SELECT client_network, substr(at, 1, 13), count(*) FROM check_log "
    "WHERE batch = 0 GROUP BY client_network, substr(at, 1, 13) "
    "HAVING count(*) > ?1 ORDER BY substr(at, 1, 13) DESC, count(*) DESC, client_network";

// ?1: the time before which checks are forgotten; ?2: rows at the most. The day's range
// seeks in the day index, the time itself decides.
inline constexpr std::string_view forget_checks =
    "DELETE FROM check_log WHERE id IN (SELECT id FROM check_log "
    "WHERE substr(at, 1, 10) <= substr(?1, 1, 10) AND at < ?1 LIMIT ?2)";

}  // namespace marvanel::registry::console_sql
