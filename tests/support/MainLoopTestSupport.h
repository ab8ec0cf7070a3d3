#pragma once
#include <chrono>
#include <functional>

#include "platform/MainLoop.h"

// Runs the main loop on the test's (main) thread until `predicate` holds; false after a
// generous real-time limit, so a broken engine fails the test instead of hanging it.
inline bool runMainLoopUntil(const std::function<bool()>& predicate,
                             std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    return platform::MainLoop::runUntil(predicate, limit);
}

// Runs the main loop for a short real while: long enough for queued work and nearby threads to
// show anything they would (wrongly) deliver.
inline void runMainLoopBriefly(std::chrono::milliseconds span = std::chrono::milliseconds(50)) {
    platform::MainLoop::runUntil([] { return false; }, span);
}
