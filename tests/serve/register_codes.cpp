// SPDX-License-Identifier: MIT
// Test helper: registers N fresh codes as one batch and prints them, one a line, so the
// service's process tests have genuine codes in a register of their choice.
//   register_codes LOCATION KEY_FILE|"" N
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/process_identity.h"
#include "registry/open_register.h"

int main(int argc, char** argv) {
    using namespace marvanel::registry;
    if (argc != 4) {
        std::fprintf(stderr, "usage: register_codes LOCATION KEY_FILE|\"\" N\n");
        return 2;
    }
    try {
        auto reg = open_or_make_register(argv[1], argv[2]);
        const long quantity = std::stol(argv[3]);
        const std::int64_t batch = reg->begin_batch(
            {.started_at = marvanel::platform::iso_local_time(), .mode = "secure",
             .layout = "test codes", .layout_key = "test", .quantity = quantity,
             .file_path = "-", .host = marvanel::platform::host_name()});
        std::random_device random;
        std::vector<std::string> codes;
        std::vector<ClaimedCode> block;
        for (long i = 0; i < quantity; ++i) {
            codes.push_back("T" + std::to_string(batch) + "-" + std::to_string(random()) + "-" +
                            std::to_string(random()));
            block.push_back({reg->code_key().hash(codes.back()), i + 1});
        }
        if (!reg->claim(batch, block).empty()) {
            throw RegisterError(RegisterError::Kind::Corrupt, "a fresh code was taken");
        }
        reg->finish_batch(batch, Outcome::Complete, quantity, marvanel::platform::iso_local_time());
        for (const std::string& code : codes) std::printf("%s\n", code.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "register_codes: %s\n", error.what());
        return 1;
    }
    return 0;
}
