/*
 * Reports the OS version from the machine description unless an override is set, which then wins
 * entirely.
 */
#include "platform/OSVersion.h"

#include <mutex>

#include "Machine.h"

namespace platform {
namespace {
std::mutex gOverrideMutex;
std::optional<OSVersion> gOverride;

// Anything but an integer gives the fallback; current passes the default already in that field, so
// each part falls back separately.
int intField(const nlohmann::json& os, const char* key, int fallback) {
    if (os.contains(key) && os[key].is_number_integer()) return os[key].get<int>();
    return fallback;
}
}  // namespace

OSVersion OSVersion::current() {
    {
        std::lock_guard<std::mutex> guard(gOverrideMutex);
        if (gOverride) return *gOverride;
    }
    nlohmann::json m = simmac::machine();
    nlohmann::json os = m.contains("os") ? m["os"] : nlohmann::json::object();
    OSVersion v;
    v.major = intField(os, "major", v.major);
    v.minor = intField(os, "minor", v.minor);
    v.maintenance = intField(os, "maintenance", v.maintenance);
    return v;
}

// Passing nullopt removes the override, and current reads the machine description again.
void OSVersion::setOverride(std::optional<OSVersion> version) {
    std::lock_guard<std::mutex> guard(gOverrideMutex);
    gOverride = version;
}

}  // namespace platform
