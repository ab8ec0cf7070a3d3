#pragma once
#include <string>

namespace platform::Paths {

// Where a macOS path lives on this machine. Absolute system paths ("/Library/...",
// "/System/...", "/Applications/...", "/Users/...", "/private/...", "/etc/...", "/var/...")
// resolve into the machine folder; anything else (relative paths, paths already inside the
// machine folder, the app's own bundle, /tmp and /dev) is returned unchanged.
std::string resolve(const std::string& macPath);

}  // namespace platform::Paths
