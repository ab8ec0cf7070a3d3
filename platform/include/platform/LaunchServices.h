#pragma once
#include <optional>
#include <string>

namespace platform::LaunchServices {

// The path of the application that opens a URL ("mailto:...", "http://..."), or nil when none.
std::optional<std::string> applicationForURL(const std::string& url);

}  // namespace platform::LaunchServices
