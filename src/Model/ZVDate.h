#pragma once
#include <chrono>

// A moment as seconds (with fraction) since 1 January 1970 00:00 UTC. Floating point, so any
// timestamp a document carries is representable without overflow.
using ZVDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

// The date that many milliseconds after 1 January 1970 UTC.
inline ZVDate ZVDateWithTimestamp(double milliseconds) {
    return ZVDate(std::chrono::duration<double>(milliseconds / 1000.0));
}
