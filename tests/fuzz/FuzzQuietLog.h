#pragma once
#include "platform/Log.h"

// The code under test logs as it goes; a fuzz run discards those lines so that only the fuzzer's
// own reports reach the terminal. Called once, at a target's first input.
inline bool fuzzQuietLog() {
    platform::Log::setSink([](const std::string&) {});
    return true;
}
