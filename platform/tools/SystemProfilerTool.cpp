/*
 * Prints system reports from the machine description, which is loaded once per run and handed to
 * the helpers. Without arguments the full report comes out; with SPAirPortDataType among them, the
 * Wi-Fi report, which joins an entry of the network interface list with the separate wifi object.
 * Missing fields fall back to defaults, and a request with nothing to report still succeeds.
 */
#include <iostream>
#include <optional>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

// The last Wi-Fi interface, as the system lists them.
std::optional<nlohmann::json> wifiInterface(const nlohmann::json& m) {
    // Each match replaces the one before, so with en0 and en1 both of kind IEEE80211 the result is
    // en1. It stays empty when the list is missing or has no such entry.
    std::optional<nlohmann::json> found;
    auto interfaces = m.value("/network/interfaces"_json_pointer, nlohmann::json::array());
    for (const auto& i : interfaces)
        if (i.is_object() && i.value("kind", std::string()) == "IEEE80211") found = i;
    return found;
}

// Checks presence and type first, because the JSON library throws on a missing path in a const
// document and on reading a number as a string. Here both cases give the fallback.
std::string text(const nlohmann::json& m, const char* pointer, const std::string& fallback = {}) {
    nlohmann::json::json_pointer p(pointer);
    if (m.contains(p) && m[p].is_string()) return m[p].get<std::string>();
    return fallback;
}

// system_profiler with no data type: the full system report (hardware, software, network), as
// the help archive collects it.
void printFullReport(const nlohmann::json& m) {
    // Without an os section the version line reads "macOS 10.14.0 ()".
    std::cout << "Hardware:\n\n"
              << "    Hardware Overview:\n\n"
              << "      Model Name: Mac\n"
              << "      Hardware UUID: " << text(m, "/hardware/uuid") << "\n\n"
              << "Software:\n\n"
              << "    System Software Overview:\n\n"
              << "      System Version: macOS " << m.value("/os/major"_json_pointer, 10) << "."
              << m.value("/os/minor"_json_pointer, 14) << "." << m.value("/os/maintenance"_json_pointer, 0) << " ("
              << text(m, "/os/build") << ")\n"
              << "      User Name: " << text(m, "/loggedInUser") << "\n\n"
              << "Network:\n\n";
    auto services = m.value("/network/services"_json_pointer, nlohmann::json::array());
    for (const auto& s : services) {
        // Calling value() on anything but an object throws, so other entries are skipped.
        if (!s.is_object()) continue;
        std::cout << "    " << s.value("userDefinedName", std::string()) << ":\n\n"
                  << "      Type: " << s.value("hardware", std::string()) << "\n"
                  << "      BSD Device Name: " << s.value("device", std::string()) << "\n\n";
    }
}

// system_profiler SPAirPortDataType: the Wi-Fi report, with the two lines the app reads back
// ("Supported PHY Modes: 802.11 a/b/g/n/ac", "Supported Channels: 1, 2, ..."). A Mac without Wi-Fi
// prints nothing.
int systemProfilerMain(const std::vector<std::string>& args) {
    bool airport = false;
    for (const auto& a : args)
        if (a == "SPAirPortDataType") airport = true;
    nlohmann::json m = simmac::machine();
    if (args.empty()) {
        printFullReport(m);
        return 0;
    }
    // Other data types are accepted silently: no output and status 0.
    if (!airport) return 0;
    std::optional<nlohmann::json> interface = wifiInterface(m);
    // Both halves are needed, the interface for name and MAC address and the wifi object for
    // modes, channels and power.
    if (!interface || !m.contains("wifi") || !m["wifi"].is_object()) return 0;
    const nlohmann::json& wifi = m["wifi"];
    // Entries that aren't integers are dropped, and the separator is added only once there is text
    // before it: [1, 6, "x", 11] gives "1, 6, 11".
    std::string channels;
    if (wifi.contains("channels") && wifi["channels"].is_array())
        for (const auto& c : wifi["channels"])
            if (c.is_number_integer()) channels += (channels.empty() ? "" : ", ") + std::to_string(c.get<int>());
    // A missing power setting counts as on, so the status is then "Connected".
    std::cout << "Wi-Fi:\n\n"
              << "      Software Versions:\n"
              << "          CoreWLAN: 13.0 (1370.8)\n"
              << "      Interfaces:\n"
              << "        " << interface->value("bsdName", std::string("en0")) << ":\n"
              << "          Card Type: AirPort Extreme\n"
              << "          MAC Address: " << interface->value("mac", std::string()) << "\n"
              << "          Locale: FCC\n"
              << "          Country Code: US\n"
              << "          Supported PHY Modes: " << wifi.value("phyModes", std::string()) << "\n"
              << "          Supported Channels: " << channels << "\n"
              << "          Wake On Wireless: Supported\n"
              << "          Status: " << (wifi.value("power", true) ? "Connected" : "Off") << "\n\n";
    return 0;
}

}  // namespace

SIMMAC_TOOL("system_profiler", systemProfilerMain);
