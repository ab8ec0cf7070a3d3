#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Interface facts below SystemConfiguration: the address list (getifaddrs) and the I/O registry.
namespace platform::Network {

enum class AddressFamily { Link, IPv4, IPv6 };

// One entry of the interface-address list. A link entry carries no address.
struct InterfaceAddress {
    std::string name;  // BSD name
    AddressFamily family = AddressFamily::Link;
    std::optional<std::string> address;  // dotted IPv4 or IPv6 text
    // The interface's flags (IFF_UP, IFF_RUNNING, IFF_LOOPBACK).
    bool up = true;
    bool running = true;
    bool loopback = false;
};
// The list (getifaddrs). The Wi-Fi interface's IPv4 entries follow the Wi-Fi world's lease.
std::vector<InterfaceAddress> interfaceAddresses();

// The "IOMACAddress" of the network controller behind a BSD name; nil when the registry has no
// such interface.
std::optional<std::vector<uint8_t>> macAddress(const std::string& bsdName);

// The IOPlatformUUID of the machine, or nil.
std::optional<std::string> platformUUID();

}  // namespace platform::Network
