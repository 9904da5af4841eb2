// SPDX-License-Identifier: MIT
#pragma once

#include "registry/sqlite_db.h"

namespace marvanel::registry {

/// Brings a version-2 register file to version 3: its codes, read in hash order, become
/// one sorted run, and the checks and their log move to the checks file. The checks file
/// is filled first, afresh, so a program killed between the two files' commits leaves a
/// version-2 file that the next open brings up again. Does nothing to a file that another
/// program brought up meanwhile.
void migrate_to_runs(Database& codes, Database& checks);

}  // namespace marvanel::registry
