// SPDX-License-Identifier: MIT
#include "serve/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

#include "registry/client_network.h"

namespace marvanel::serve {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_trusted(const std::string& address, const std::vector<std::string>& trusted) {
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

}  // namespace

std::string normal_address(std::string_view text) {
    // Text over 64 bytes is refused before anything is copied. The copy supplies the
    // NUL-terminated string that inet_pton needs.
    if (text.empty() || text.size() > 64) return {};
    const std::string copy(text);
    // Sixteen bytes hold either an IPv4 address (4 bytes) or an IPv6 address (16 bytes).
    unsigned char bytes[16];
    char printed[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, copy.c_str(), bytes) == 1) {
        return inet_ntop(AF_INET, bytes, printed, sizeof printed);
    }
    if (inet_pton(AF_INET6, copy.c_str(), bytes) == 1) {
        static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::equal(bytes, bytes + 12, mapped)) {
            return inet_ntop(AF_INET, bytes + 12, printed, sizeof printed);
        }
        // Printing through inet_ntop makes different spellings of one address come out alike.
        return inet_ntop(AF_INET6, bytes, printed, sizeof printed);
    }
    return {};
}

std::string rate_limit_key(const std::string& client) {
    unsigned char bytes[16];
    // Anything that does not parse as IPv6, an IPv4 address included, is returned unchanged.
    if (inet_pton(AF_INET6, client.c_str(), bytes) != 1) return client;
    // The low 64 bits are zeroed. For example, "2001:db8:1:2:3:4:5:6" becomes "2001:db8:1:2::/64".
    std::fill(bytes + 8, bytes + 16, 0);
    char printed[INET6_ADDRSTRLEN];
    return std::string(inet_ntop(AF_INET6, bytes, printed, sizeof printed)) + "/64";
}

std::string client_network(const std::string& client) {
    return registry::network_of(normal_address(client));
}

std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
    std::string client = normal_address(peer);
    // A peer that is not an address is kept as given and compared verbatim with trusted_proxies.
    if (client.empty()) client = std::string(peer);
    if (!is_trusted(client, trusted_proxies)) return client;
    // Walk from the right: each hop was added by the one after it.
    while (!forwarded_for.empty()) {
        const std::size_t comma = forwarded_for.rfind(',');
        const std::string_view hop =
            trimmed(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
        forwarded_for = comma == std::string_view::npos ? std::string_view{}
                                                        : forwarded_for.substr(0, comma);
        const std::string address = normal_address(hop);
        // A hop that is not an address ends the walk, and the last good address is kept.
        if (address.empty()) break;
        client = address;
        if (!is_trusted(address, trusted_proxies)) break;
    }
    return client;
}

}  // namespace marvanel::serve
