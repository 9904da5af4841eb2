// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvanel::serve {

/// Name and value pairs in the order they came; names of headers in small letters.
using Fields = std::vector<std::pair<std::string, std::string>>;

/// One whole request as the HTTP layer hands it to the service.
struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    Fields headers;     // every header line, repeated names included
    Fields query;       // percent-decoded
    std::string body;
    std::string peer;   // the connection's address in its printed form

    /// The first value of a header, or empty.
    std::string header(std::string_view name) const;
    /// Whether a header is there at all.
    bool has_header(std::string_view name) const;
    /// The first value of a query parameter, or empty.
    std::string query_value(std::string_view name) const;
};

/// One answer. The HTTP layer adds the framing headers.
struct HttpResponse {
    int status = 200;
    Fields headers;
    std::string body;
    bool close = false;  // close the connection after this answer
};

/// The bytes of `text` with every valid %XX replaced by its byte; other text as it is.
std::string percent_decode(std::string_view text);

}  // namespace marvanel::serve
