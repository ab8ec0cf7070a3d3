#pragma once
#include <nlohmann/json.hpp>
#include <vector>

// The window server's list of windows (what CGWindowListCopyWindowInfo answers): one dictionary
// per window with the keys below, any of which may be missing, as on the real system.
namespace platform::WindowList {

inline constexpr char kCGWindowNumber[] = "kCGWindowNumber";
inline constexpr char kCGWindowOwnerName[] = "kCGWindowOwnerName";  // the owning application's name
inline constexpr char kCGWindowName[] = "kCGWindowName";            // the window's title
inline constexpr char kCGWindowIsOnscreen[] = "kCGWindowIsOnscreen";

// CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID): the on-screen
// windows of every application, front to back.
std::vector<nlohmann::json> copyOnScreenWindowInfo();

}  // namespace platform::WindowList
