/*
 * Answers questions about network interfaces and the hardware UUID from the simulated machine's
 * JSON description. Every call fetches the description afresh and keeps nothing between calls.
 * Missing or mistyped lists count as empty.
 */
#include "platform/Network.h"

#include <cstdio>

#include "Machine.h"
#include "WiFiWorld.h"

namespace platform::Network {
namespace {
nlohmann::json interfaces() {
    nlohmann::json m = simmac::machine();
    return m.value("/network/interfaces"_json_pointer, nlohmann::json::array());
}

// Entries that are not strings are skipped, and a missing key or a non-array value gives an empty
// list.
std::vector<std::string> texts(const nlohmann::json& interface, const char* key) {
    std::vector<std::string> list;
    if (interface.contains(key) && interface[key].is_array())
        for (const auto& v : interface[key])
            if (v.is_string()) list.push_back(v.get<std::string>());
    return list;
}
}  // namespace

std::vector<InterfaceAddress> interfaceAddresses() {
    std::vector<InterfaceAddress> list;
    nlohmann::json m = simmac::wifi::settledMachine();
    for (const auto& i : m.value("/network/interfaces"_json_pointer, nlohmann::json::array())) {
        if (!i.is_object()) continue;
        std::string name = i.value("bsdName", std::string());
        bool up = i.value("up", true);
        // An interface that is down is never reported as running, whatever its own field says.
        bool running = up && i.value("running", true);
        bool loopback = i.value("loopback", false);
        auto entry = [&](AddressFamily family, std::optional<std::string> address) {
            return InterfaceAddress{name, family, std::move(address), up, running, loopback};
        };
        // Each interface gets one link entry without an address, even if it has no IP addresses.
        // One IPv6 and two IPv4 addresses thus give four entries, IPv6 before IPv4.
        list.push_back(entry(AddressFamily::Link, std::nullopt));
        for (const auto& a : texts(i, "ipv6")) list.push_back(entry(AddressFamily::IPv6, a));
        for (const auto& a : texts(i, "ipv4")) list.push_back(entry(AddressFamily::IPv4, a));
    }
    return list;
}

std::optional<std::vector<uint8_t>> macAddress(const std::string& bsdName) {
    for (const auto& i : interfaces()) {
        if (!i.is_object() || i.value("bsdName", std::string()) != bsdName) continue;
        std::string text = i.value("mac", std::string());
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        while (pos < text.size()) {
            unsigned value = 0;
            int used = 0;
            // %n stores the characters consumed and does not count in the result, so 1 means a
            // byte was read. "0a:1b" gives 10, skips the colon, then gives 27; unreadable text
            // ends the loop and keeps the bytes before it.
            if (std::sscanf(text.c_str() + pos, "%2x%n", &value, &used) != 1) break;
            bytes.push_back(static_cast<uint8_t>(value));
            pos += static_cast<size_t>(used);
            if (pos < text.size() && text[pos] == ':') ++pos;
        }
        if (bytes.empty()) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> platformUUID() {
    nlohmann::json m = simmac::machine();
    auto uuid = m.value("/hardware/uuid"_json_pointer, nlohmann::json());
    if (!uuid.is_string() || uuid.get<std::string>().empty()) return std::nullopt;
    return uuid.get<std::string>();
}

}  // namespace platform::Network
