// SPDX-License-Identifier: MIT
#include "registry/open_register.h"

#include "platform/app_folders.h"
#include "registry/key_file.h"
#include "registry/postgres_connection.h"
#include "registry/postgres_store.h"
#include "registry/sqlite_store.h"

namespace marvanel::registry {
namespace {

// Chooses the backend by the form of the location. A postgres URL goes with key_path as given;
// anything else is an SQLite file whose key defaults to register.key in its folder.
std::unique_ptr<Register> open_in_mode(const std::string& location, const std::string& key_path,
                                       OpenMode mode) {
    // An empty location is refused before either backend is tried.
    if (location.empty())
        throw RegisterError(RegisterError::Kind::Absent, "register: no file named");
    if (pg::is_postgres_url(location)) return open_postgres_register(location, key_path, mode);
    return open_sqlite_register(location, key_path.empty() ? key_path_beside(location) : key_path,
                                mode);
}

}  // namespace

std::string default_register_path(const std::string& data_parent) {
    return platform::register_file(data_parent);
}

std::unique_ptr<Register> open_or_make_register(const std::string& location,
                                                const std::string& key_path) {
    return open_in_mode(location, key_path, OpenMode::Writer);
}

std::unique_ptr<Register> open_existing_register(const std::string& location,
                                                 const std::string& key_path) {
    // The two entry points differ only in the mode passed down; the backends decide what each mode
    // may create or write.
    return open_in_mode(location, key_path, OpenMode::Existing);
}

}  // namespace marvanel::registry
