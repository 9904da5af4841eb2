// SPDX-License-Identifier: MIT
#pragma once

#include "serve/http_message.h"

namespace marvanel::serve {

/// Whether a GET of a code's page is a buyer opening it, so it counts as a check: a
/// top-level navigation (Sec-Fetch-Dest: document or Sec-Fetch-Mode: navigate) or a client
/// that sends no Sec-Fetch-* at all (scanners, old browsers). An image, script, style or
/// frame on another site's page, a fetch, or a prefetch is answered without counting.
bool counts_as_check(const HttpRequest& request);

}  // namespace marvanel::serve
