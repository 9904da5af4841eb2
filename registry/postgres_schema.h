// SPDX-License-Identifier: MIT
#pragma once

namespace marvanel::registry::pg {

class Connection;

/// The schema version this program makes and reads.
int latest_schema_version();

/// Brings the register's schema up to the latest version in one transaction, under a lock
/// that keeps two programs opening one new register from migrating it twice. A register
/// made by a later version is refused.
void migrate(Connection& connection);

}  // namespace marvanel::registry::pg
