/*
 * Maps absolute Mac paths into the simulated machine's root directory. Relative paths, paths
 * already starting with that root and paths outside the listed top directories come back
 * unchanged, so resolving a result again does not add the root twice.
 */
#include "platform/Paths.h"

#include <array>
#include <string_view>

#include "Machine.h"
#include "SystemPreferencesFile.h"

namespace platform::Paths {

std::string resolve(const std::string& macPath) {
    if (macPath.empty() || macPath[0] != '/') return macPath;
    std::string base = simmac::root().string();
    if (macPath.compare(0, base.size(), base) == 0) return macPath;
    // Every Mac has its network preferences; the machine's are made when first looked for.
    if (macPath == simmac::kSystemPreferencesMacPath) return simmac::systemPreferencesFile().string();
    static constexpr std::array<std::string_view, 8> mapped = {
        "/Library", "/System", "/Applications", "/Users", "/private", "/etc", "/var", "/Volumes"};
    for (std::string_view prefix : mapped) {
        // The prefix must end at a path boundary: "/Library/Fonts" is mapped, "/LibraryOld" is
        // not.
        if (macPath.compare(0, prefix.size(), prefix) == 0 &&
            (macPath.size() == prefix.size() || macPath[prefix.size()] == '/'))
            return base + macPath;
    }
    return macPath;
}

}  // namespace platform::Paths
