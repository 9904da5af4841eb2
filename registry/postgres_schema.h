// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::registry::pg {

class Connection;

/// The schema version this program makes and reads.
int latest_schema_version();

/// The register's schema version, reading nothing else; 0 for a database without one.
int schema_version(Connection& connection);

/// Brings the register's schema up to the latest version in one transaction, under a lock
/// that keeps two programs opening one new register from migrating it twice; a new register
/// keeps `key_check`. A register made by a later version is refused.
void migrate(Connection& connection, const std::string& key_check);

}  // namespace marvanel::registry::pg
