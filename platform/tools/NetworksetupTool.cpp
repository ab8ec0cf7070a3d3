/*
 * Acts out three macOS network commands on the machine's JSON: networksetup for Wi-Fi power and
 * network, ipconfig for an interface's address, and ifconfig for bringing an interface up or down.
 * networksetup picks its handler from a table by the first argument. Queries read a local value
 * taken from machine(), while changes are made inside an updateMachine callback. ipconfig and
 * ifconfig check usage first, then privilege, and learn from the callback whether the interface
 * exists.
 */
#include <iostream>
#include <map>

#include "Machine.h"
#include "ToolRegistry.h"
#include "WiFiWorld.h"

namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Before 10.7 the system called its Wi-Fi "AirPort", and the tool's answers say so.
std::string wifiWord(const json& m) {
    // Version 10.6 gives "AirPort" and 10.7 gives "Wi-Fi"; 11.2 fails the major test, so its low
    // minor number does not matter. With both numbers absent the defaults stand for 10.14, hence
    // "Wi-Fi".
    return m.value("/os/major"_json_pointer, 10) == 10 && m.value("/os/minor"_json_pointer, 14) < 7 ? "AirPort"
                                                                                                     : "Wi-Fi";
}

bool isWifiInterface(const json& m, const std::string& name) {
    // On a machine without a Wi-Fi interface the left side is empty and equals no name, so the
    // answer is false.
    return simmac::wifi::interfaceName(m) == name;
}

// The message goes to stdout, not stderr, and the status is returned so that callers can end with
// it directly.
int notWifi(const std::string& name) {
    std::cout << name << " is not a Wi-Fi interface.\n** Error: Error obtaining wireless information.\n";
    return 1;
}

// -setairportpower [<interface>] on|off (10.5 names no interface).
int setAirportPower(const Args& args) {
    if (args.empty() || args.size() > 2) {
        std::cerr << "Usage: networksetup -setairportpower <device name> <on off>\n";
        return 1;
    }
    // The on/off word is last in both forms, so back() finds it with or without an interface
    // before it.
    const std::string& value = args.back();
    if (value != "on" && value != "off") {
        std::cerr << "Usage: networksetup -setairportpower <device name> <on off>\n";
        return 1;
    }
    json m = simmac::machine();
    if (args.size() == 2 && !isWifiInterface(m, args[0])) return notWifi(args[0]);
    // This matters to the one-argument form: with two arguments, a machine without Wi-Fi has
    // already been answered by notWifi.
    if (!simmac::wifi::interfaceName(m)) {
        std::cout << "** Error: Error obtaining wireless information.\n";
        return 1;
    }
    // The change must go to the callback's world; m is a local value that served for the checks
    // above.
    simmac::updateMachine([&](json& world) { simmac::wifi::setPower(world, value == "on"); });
    return 0;
}

// -getairportpower <interface>: "Wi-Fi Power (en0): On".
int getAirportPower(const Args& args) {
    if (args.size() != 1) {
        std::cerr << "Usage: networksetup -getairportpower <device name>\n";
        return 1;
    }
    json m = simmac::machine();
    if (!isWifiInterface(m, args[0])) return notWifi(args[0]);
    std::cout << wifiWord(m) << " Power (" << args[0] << "): " << (simmac::wifi::powerOn(m) ? "On" : "Off") << "\n";
    return 0;
}

// -getairportnetwork <interface>: "Current Wi-Fi Network: NAME" ("Current AirPort Network: NAME"
// before 10.7), or the not-associated line.
int getAirportNetwork(const Args& args) {
    if (args.size() != 1) {
        std::cerr << "Usage: networksetup -getairportnetwork <device name>\n";
        return 1;
    }
    json m = simmac::machine();
    if (!isWifiInterface(m, args[0])) return notWifi(args[0]);
    // Wi-Fi being off is a normal answer with status 0. The first line says "AirPort" on every
    // system version, and only the second follows wifiWord.
    if (!simmac::wifi::powerOn(m)) {
        std::cout << "You are not associated with an AirPort network.\n"
                  << wifiWord(m) << " power is currently off.\n";
        return 0;
    }
    auto ssid = simmac::wifi::currentSSID(m);
    if (!ssid) {
        std::cout << "You are not associated with an AirPort network.\n";
        return 0;
    }
    std::cout << "Current " << wifiWord(m) << " Network: " << *ssid << "\n";
    return 0;
}

int networksetupMain(const Args& args) {
    static const std::map<std::string, int (*)(const Args&)> commands = {
        {"-setairportpower", setAirportPower},
        {"-getairportpower", getAirportPower},
        {"-getairportnetwork", getAirportNetwork},
    };
    if (args.empty()) {
        std::cerr << "Usage: networksetup -command\n";
        return 1;
    }
    auto it = commands.find(args[0]);
    if (it == commands.end()) {
        std::cout << args[0] << " is not a recognized command. Run 'networksetup -help' for usage.\n";
        return 1;
    }
    // The handler gets the arguments after the command, so for "-getairportpower en0" its args[0]
    // is "en0".
    return it->second(Args(args.begin() + 1, args.end()));
}

// ipconfig set <interface> NONE|DHCP: drops the interface's address, or asks DHCP for a new lease.
int ipconfigMain(const Args& args) {
    if (args.size() != 3 || args[0] != "set" || (args[2] != "NONE" && args[2] != "DHCP")) {
        std::cerr << "usage: ipconfig set <interface> NONE | DHCP\n";
        return 1;
    }
    if (!simtools::isPrivileged()) {
        std::cerr << "ipconfig: set " << args[1] << " " << args[2] << " failed, must be run as root\n";
        return 1;
    }
    // Set through the reference captured by the callback, this tells an unknown interface from a
    // completed change once updateMachine returns.
    bool known = false;
    simmac::updateMachine([&](json& m) {
        // Leaving here keeps the JSON as it was and known false, which becomes the "no such
        // interface" error below.
        if (!simmac::wifi::interfaceEntry(m, args[1])) return;
        known = true;
        if (simmac::wifi::interfaceName(m) == args[1]) simmac::wifi::setDHCP(m, args[2] == "DHCP");
        else (*simmac::wifi::interfaceEntry(m, args[1]))["ipv4"] = json::array();
    });
    if (!known) {
        std::cerr << "ipconfig: set " << args[1] << " " << args[2] << " failed, no such interface\n";
        return 1;
    }
    return 0;
}

// ifconfig <interface> down|up.
int ifconfigMain(const Args& args) {
    if (args.size() != 2 || (args[1] != "down" && args[1] != "up")) {
        std::cerr << "usage: ifconfig <interface> up | down\n";
        return 1;
    }
    if (!simtools::isPrivileged()) {
        std::cerr << "ifconfig: ioctl (SIOCSIFFLAGS): Operation not permitted\n";
        return 1;
    }
    bool known = false;
    simmac::updateMachine([&](json& m) {
        // The interface has to be found before setInterfaceUp is called, so a mistyped name ends
        // in the error below.
        if (!simmac::wifi::interfaceEntry(m, args[0])) return;
        known = true;
        simmac::wifi::setInterfaceUp(m, args[0], args[1] == "up");
    });
    if (!known) {
        std::cerr << "ifconfig: interface " << args[0] << " does not exist\n";
        return 1;
    }
    return 0;
}

}  // namespace

SIMMAC_TOOL("networksetup", networksetupMain);
SIMMAC_TOOL("ipconfig", ipconfigMain);
SIMMAC_TOOL("ifconfig", ifconfigMain);
