#pragma once
#include <optional>
#include <string>

// The application bundle: where the app lives and where its resources are.
namespace platform::Bundle {

// The bundle's path ("/Applications/Tornvale Vantrel.app" on a Mac). Order: the override, then the
// environment variable ZV_BUNDLE_PATH, then the ".app" folder that holds the running executable,
// else the executable's own folder.
std::string bundlePath();
// bundlePath() + "/Contents/Resources".
std::string resourcePath();
// The folder that holds the bundle + "/.Resources": documents supplied beside the application.
std::string externalResourcesPath();

// Tests and the demo point the app at a bundle of their own; nullopt restores the default.
void setBundlePathOverride(std::optional<std::string> path);

}  // namespace platform::Bundle
