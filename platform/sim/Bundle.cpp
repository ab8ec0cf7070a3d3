/*
 * Answers where the app bundle and its resources lie. bundlePath takes the override first, then a
 * non-empty ZV_BUNDLE_PATH, then a place worked out from the running executable. Both resource
 * paths build on its result, so the override moves them too.
 */
#include "platform/Bundle.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace platform::Bundle {
namespace {

std::mutex gMutex;
std::optional<std::string> gOverride;

std::string executableBundle() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    // A Mac-style bundle: <Name>.app/Contents/MacOS/<executable>.
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (p.extension() == ".app") return p.string();
    return exe.parent_path().string();
}

}  // namespace

std::string bundlePath() {
    {
        // The block ends the lock before the environment and file lookups.
        std::lock_guard<std::mutex> guard(gMutex);
        if (gOverride) return *gOverride;
    }
    if (auto env = ProcessInfo::environmentValue("ZV_BUNDLE_PATH"); env && !env->empty()) return *env;
    return executableBundle();
}

std::string resourcePath() {
    return (fs::path(bundlePath()) / "Contents/Resources").string();
}

std::string externalResourcesPath() {
    // Without the trim, the parent of "/opt/A.app/" would be "/opt/A.app" itself; trimmed, the
    // result is "/opt/.Resources", beside the bundle.
    std::string bundle = bundlePath();
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    return (fs::path(bundle).parent_path() / ".Resources").string();
}

void setBundlePathOverride(std::optional<std::string> path) {
    std::lock_guard<std::mutex> guard(gMutex);
    gOverride = std::move(path);
}

}  // namespace platform::Bundle
