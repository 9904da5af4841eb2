// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvanel::serve {

/// The address a check is counted and limited under. X-Forwarded-For is believed only when
/// the connection comes from a trusted proxy; then the right-most address in it that is not
/// itself a trusted proxy is the client (the left part is whatever the client claimed).
/// A header that holds no valid address leaves the proxy's own address.
std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies);

/// The address in its usual printed form, or empty when the text is not an IPv4 or IPv6
/// address. "::ffff:a.b.c.d" is taken as the IPv4 address a.b.c.d.
std::string normal_address(std::string_view text);

/// The key a client's checks are limited under: its IPv4 address, or the /64 network of an
/// IPv6 address, since one subscriber usually holds a whole /64.
std::string rate_limit_key(const std::string& client);

/// The network a client's address is kept under, never the address itself: "a.b.c.0/24" for
/// IPv4, the /48 for IPv6 ("2001:db8:1::/48"); empty when `client` is not an address.
std::string client_network(const std::string& client);

}  // namespace marvanel::serve
