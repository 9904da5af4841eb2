// SPDX-License-Identifier: MIT
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace marvanel::testing {

/// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    // mkdtemp fills in the six X characters of the buffer in place and creates the directory, so
    // after success the pattern string is the real path. A null return means no directory was
    // made, so the constructor throws rather than keep an unusable path.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvanel-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Owner rights are added back first so remove_all can enter a directory a test made unreadable
    // or unwritable. Both calls report through the error code, so the destructor does not throw.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Reads the file as raw bytes; a file that cannot be opened gives an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any earlier content; a failure to open goes unreported.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace marvanel::testing
