#pragma once
#include "platform/Log.h"

// The readers log as they go; a fuzz run discards those lines so that only the fuzzer's own
// reports reach the terminal.
inline void fuzzQuietLog() {
    platform::Log::setSink([](const std::string&) {});
}
