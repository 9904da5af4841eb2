// SPDX-License-Identifier: MIT
#include "serve/local_time.h"

#include <ctime>

namespace marvanel::serve {

std::string iso_local_time(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso(text, size);
    // strftime's %z is "+0800"; ISO 8601's extended form wants "+08:00".
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
}

}  // namespace marvanel::serve
