#include "platform/LaunchServices.h"

#include <algorithm>
#include <cctype>

#include "Machine.h"

namespace platform::LaunchServices {

std::optional<std::string> applicationForURL(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char* key = nullptr;
    if (scheme == "mailto")
        key = "defaultMail";
    else if (scheme == "http" || scheme == "https")
        key = "defaultBrowser";
    if (!key) return std::nullopt;
    nlohmann::json m = simmac::machine();
    if (!m.contains(key) || !m[key].is_string() || m[key].get<std::string>().empty()) return std::nullopt;
    return m[key].get<std::string>();
}

}  // namespace platform::LaunchServices
