#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Whether a host can be reached over the current network (SystemConfiguration's reachability).
// On the simulated Mac the answers come from the Wi-Fi world's "reachability" section (see
// platform/WiFi.h); every probe is appended to the call log.
namespace platform::Reachability {

using SCNetworkReachabilityFlags = uint32_t;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;

struct SCNetworkReachability {
    std::string hostName;
};
using SCNetworkReachabilityRef = std::shared_ptr<const SCNetworkReachability>;

// A reachability target for a host name; nil for an empty name.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& hostName);
// Reads the target's flags now. False when they cannot be read (nil target).
bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags);

}  // namespace platform::Reachability
