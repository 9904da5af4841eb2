// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "registry/register.h"

namespace marvanel::registry {

/// data_parent + "/codes.db", as platform::register_file has it.
std::string default_register_path(const std::string& data_parent);

/// A writer's open (a run, an import, `register init`) of the register `location` names: a
/// codes.db path, its key in register.key beside it unless `key_path` is given; or a
/// postgresql:// URL, whose key file `key_path` must name. Makes the register and its key
/// when there is none yet and brings an older one up to date. Throws RegisterError, having
/// written nothing, when it cannot be used.
std::unique_ptr<Register> open_or_make_register(const std::string& location,
                                                const std::string& key_path = {});

/// A reader's open (verify, batches, batch, serve): the register must be there already, made
/// and brought up to date by a writer. Opening writes nothing and mends nothing. Throws
/// RegisterError naming the register and why when it cannot be used: missing, empty, not a
/// register, a database without the register's tables, another version, or its key.
std::unique_ptr<Register> open_existing_register(const std::string& location,
                                                 const std::string& key_path = {});

}  // namespace marvanel::registry
