#pragma once
#include <optional>

namespace platform {

struct OSVersion {
    int major = 10;
    int minor = 14;
    int maintenance = 6;

    // The running system's version, read from the machine on every call (nothing is cached),
    // unless a test has set an override.
    static OSVersion current();
    static void setOverride(std::optional<OSVersion> version);
};

}  // namespace platform
