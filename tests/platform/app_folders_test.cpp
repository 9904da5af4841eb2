// SPDX-License-Identifier: MIT
#include "platform/app_folders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <string_view>

namespace marvanel::platform {
namespace {

// Checks choose_app_folders, which picks the settings file and data folder from a program folder,
// a writability flag and an environment lookup. The portable choice beside the program is taken
// for a writable /opt/m but not for a writable /usr/bin. Otherwise the paths go under HOME, or
// under absolute XDG_CONFIG_HOME and XDG_DATA_HOME. When HOME is unset or relative, the home
// folder comes from the password database. The environment is passed as a callable returning an
// optional string, so each case drives it from a map instead of the real process environment.
TEST(AppFolders, BesideTheProgramOnlyWhenItsFolderIsWritable) {
    using Environment = std::map<std::string, std::string>;
    const struct {
        const char* name;
        std::string program_dir;
        bool writable;
        Environment environment;
        // expected is built in the order settings file, data parent, beside-program flag, matching
        // the three checks below.
        AppFolders expected;
    } cases[] = {
        {"writable: portable",
         "/opt/m",
         true,
         {{"HOME", "/home/u"}},
         {"/opt/m/set.ini", "/opt/m", true}},
        {"not writable, XDG unset",
         "/opt/m",
         false,
         {{"HOME", "/home/u"}},
         {"/home/u/.config/marvanel/set.ini", "/home/u/.local/share/marvanel", false}},
        {"not writable, XDG set",
         "/opt/m",
         false,
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
         {"/c/marvanel/set.ini", "/d/marvanel", false}},
        {"relative XDG paths are ignored",
         "/opt/m",
         false,
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", ""}},
         {"/home/u/.config/marvanel/set.ini", "/home/u/.local/share/marvanel", false}},
        {"installed, run by root who may write there",
         "/usr/bin",
         true,
         {{"HOME", "/root"}},
         {"/root/.config/marvanel/set.ini", "/root/.local/share/marvanel", false}},
    };
    for (const auto& c : cases) {
        // A name missing from the map gives nullopt and so counts as unset, while a present empty
        // string, as XDG_DATA_HOME in the relative case, is a set but unusable value.
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? std::nullopt : std::optional(it->second);
        };
        const AppFolders got = choose_app_folders(c.program_dir, c.writable, environment);
        EXPECT_EQ(got.settings_file, c.expected.settings_file) << c.name;
        EXPECT_EQ(got.data_parent, c.expected.data_parent) << c.name;
        EXPECT_EQ(got.beside_program, c.expected.beside_program) << c.name;
    }
}

// The expected paths are built from the password entry of the real user id, so the test holds
// whatever the account's home folder is.
TEST(AppFolders, WithoutHomeThePasswordDatabaseNamesIt) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string home = entry->pw_dir;
    // The empty string stands for HOME being unset, since the lookup tests its first character and
    // returns nullopt; "relative" is handed back as HOME's value and must be ignored because it is
    // not absolute.
    for (const char* unset_or_relative : {"", "relative"}) {
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "HOME" && *unset_or_relative) return unset_or_relative;
            return std::nullopt;
        };
        const AppFolders got = choose_app_folders("/usr/bin", false, environment);
        EXPECT_EQ(got.settings_file, home + "/.config/marvanel/set.ini") << unset_or_relative;
        EXPECT_EQ(got.data_parent, home + "/.local/share/marvanel") << unset_or_relative;
    }
}

}  // namespace
}  // namespace marvanel::platform
