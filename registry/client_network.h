// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel::registry {

/// The network the register keeps a client under, never its address: "a.b.c.0/24" for an
/// IPv4 address (an IPv4-mapped IPv6 one too), the /48 for IPv6 ("2001:db8:1::/48"); empty
/// for a text that is no address.
std::string network_of(std::string_view address);

}  // namespace marvanel::registry
