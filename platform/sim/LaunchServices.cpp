/*
 * Answers which application opens a URL by mapping its scheme to a key of the machine's settings:
 * mail links use one key, web links another, and other schemes have no handler. applicationForURL
 * gives the plain bundle path. getApplicationForURL adds a status and turns the path into a file
 * URL, and copyDefaultApplicationURLForURL hands that same result back as its return value.
 */
#include "platform/LaunchServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Machine.h"

namespace platform::LaunchServices {
namespace {

// A file URL of a bundle folder: the path's bytes outside the unreserved set and "/" escaped,
// with the trailing "/" a folder URL has.
std::string folderURL(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the terminating null. c is unsigned, so byte 0xC3
            // prints as "%C3" and is not sign-extended to a longer number.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    if (url.back() != '/') url += '/';
    return url;
}

}  // namespace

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

std::optional<std::string> copyDefaultApplicationURLForURL(const std::string& url, LSRolesMask roles,
                                                           OSStatus* error) {
    std::optional<std::string> applicationURL;
    OSStatus status = getApplicationForURL(url, roles, &applicationURL);
    if (error) *error = status;
    return applicationURL;
}

OSStatus getApplicationForURL(const std::string& url, LSRolesMask roles, std::optional<std::string>* applicationURL) {
    // Cleared before the checks, so a failing return leaves no earlier URL behind.
    if (applicationURL) applicationURL->reset();
    if (url.empty()) return paramErr;
    // Every role is asked for by the app; an application registered as a handler plays them all.
    (void)roles;
    auto path = applicationForURL(url);
    if (!path) return kLSApplicationNotFoundErr;
    if (applicationURL) *applicationURL = folderURL(*path);
    return noErr;
}

std::string statusComment(OSStatus status) {
    switch (status) {
    case noErr: return "No error";
    case paramErr: return "error in user parameter list";
    case kLSApplicationNotFoundErr: return "No application in the Launch Services database matches the input criteria.";
    default: return "Unknown error";
    }
}

}  // namespace platform::LaunchServices
