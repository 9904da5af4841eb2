// SPDX-License-Identifier: MIT
#include "registry/client_network.h"

#include <arpa/inet.h>

#include <algorithm>

namespace marvanel::registry {

std::string network_of(std::string_view address) {
    // An empty text or one longer than 64 characters is refused before it is copied into the
    // NUL-terminated string that inet_pton needs.
    if (address.empty() || address.size() > 64) return {};
    const std::string text(address);
    unsigned char bytes[16];
    char printed[INET6_ADDRSTRLEN];
    const unsigned char* ipv4 = nullptr;
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        ipv4 = bytes;
    } else if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        // An address of the form ::ffff:a.b.c.d is treated as its IPv4 address.
        if (std::equal(bytes, bytes + 12, mapped)) ipv4 = bytes + 12;
    } else {
        return {};
    }
    if (ipv4 != nullptr) {
        const unsigned char network[4] = {ipv4[0], ipv4[1], ipv4[2], 0};
        return std::string(inet_ntop(AF_INET, network, printed, sizeof printed)) + "/24";
    }
    // Only the first 6 bytes (48 bits) are kept; for example, "2001:db8:1:2::5" gives
    // "2001:db8:1::/48".
    std::fill(bytes + 6, bytes + 16, 0);
    return std::string(inet_ntop(AF_INET6, bytes, printed, sizeof printed)) + "/48";
}

}  // namespace marvanel::registry
