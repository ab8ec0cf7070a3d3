#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The system's network configuration, as SystemConfiguration reports it.
namespace platform::SystemConfiguration {

// Keys of a network service dictionary and of its interface entry.
inline constexpr const char* kSCCompInterface = "Interface";
inline constexpr const char* kSCPropNetInterfaceType = "Type";
inline constexpr const char* kSCPropNetInterfaceHardware = "Hardware";
inline constexpr const char* kSCPropNetInterfaceDeviceName = "DeviceName";
inline constexpr const char* kSCPropUserDefinedName = "UserDefinedName";
inline constexpr const char* kSCNetworkInterfaceTypeIEEE80211 = "IEEE80211";

// The preferences' network services (kSCPrefNetworkServices): service id -> service dictionary
// with an "Interface" entry holding Type, Hardware, DeviceName and UserDefinedName, in the order
// the machine lists them. `clientName` names the caller, as the system asks.
nlohmann::ordered_json networkServices(const std::string& clientName);

// Every network interface of the system (SCNetworkInterfaceCopyAll), in the system's order.
struct NetworkInterface {
    std::string bsdName;
    std::string type;  // kSCNetworkInterfaceTypeIEEE80211 for Wi-Fi, "Ethernet" for wired
};
std::vector<NetworkInterface> allNetworkInterfaces();

}  // namespace platform::SystemConfiguration
