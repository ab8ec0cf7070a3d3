#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Launch Services: which application opens a URL.
namespace platform::LaunchServices {

using OSStatus = std::int32_t;
using LSRolesMask = std::uint32_t;

inline constexpr LSRolesMask kLSRolesAll = 0xFFFFFFFFu;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kLSApplicationNotFoundErr = -10814;  // no application handles the URL
inline constexpr OSStatus paramErr = -50;                     // no URL given

// The path of the application that opens a URL ("mailto:...", "http://..."), or nil when none.
std::optional<std::string> applicationForURL(const std::string& url);

// LSCopyDefaultApplicationURLForURL (10.10 and later): the default application's file URL, a
// folder URL with its path percent-escaped ("file:///Applications/Google%20Chrome.app/"), or nil
// with the status in *error (when error is given).
std::optional<std::string> copyDefaultApplicationURLForURL(const std::string& url, LSRolesMask roles,
                                                           OSStatus* error);

// LSGetApplicationForURL (before 10.10): the status; on success *applicationURL holds the same
// file URL as above, otherwise it is nil.
OSStatus getApplicationForURL(const std::string& url, LSRolesMask roles, std::optional<std::string>* applicationURL);

// The system's one-line description of a status code (what GetMacOSStatusCommentString gives).
std::string statusComment(OSStatus status);

}  // namespace platform::LaunchServices
