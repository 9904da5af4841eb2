// SPDX-License-Identifier: MIT
#include "serve/check_intent.h"

#include <algorithm>
#include <string>

namespace marvanel::serve {

namespace {

std::string lower(std::string text) {
    // Each byte is cast to unsigned char before std::tolower, because passing a negative char
    // value to tolower is undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool says_prefetch(const HttpRequest& request) {
    // A match on any of these four headers, in any letter case, containing "prefetch" or
    // "prerender" marks the request as a prefetch. It is then never counted, whatever its
    // Sec-Fetch values are.
    for (const char* name : {"sec-purpose", "purpose", "x-purpose", "x-moz"}) {
        const std::string value = lower(request.header(name));
        if (value.find("prefetch") != std::string::npos ||
            value.find("prerender") != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool counts_as_check(const HttpRequest& request) {
    if (says_prefetch(request)) return false;
    // Only header names are examined here, against a lowercase prefix. A client that sends no
    // Sec-Fetch-* header at all is counted.
    const bool any_fetch_metadata =
        std::any_of(request.headers.begin(), request.headers.end(),
                    [](const auto& field) { return field.first.starts_with("sec-fetch-"); });
    if (!any_fetch_metadata) return true;
    const std::string dest = lower(request.header("sec-fetch-dest"));
    // When Sec-Fetch-Dest is present it decides alone. Dest "image" with Mode "navigate" is not
    // counted, and Sec-Fetch-Mode is consulted only when Dest is empty.
    if (!dest.empty()) return dest == "document";
    return lower(request.header("sec-fetch-mode")) == "navigate";
}

}  // namespace marvanel::serve
