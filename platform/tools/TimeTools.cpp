// The `systemsetup` and `ntpq` stand-ins over the Date & Time settings the client reads and
// changes: machine.json's "time" ({"networkTimeServer": ..., "usingNetworkTime": true|false}).
// Like the real one, systemsetup refuses to run without root's rights.
#include <cctype>
#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

using nlohmann::json;

// Reads the machine description anew at each call, so a change made by an earlier systemsetup run
// is seen. An unset server gives an empty string, which ntpq treats as having no peer.
std::string networkTimeServer() {
    json m = simmac::machine();
    return m.value("/time/networkTimeServer"_json_pointer, std::string());
}

// Network time counts as off until it has been set.
bool usingNetworkTime() {
    json m = simmac::machine();
    return m.value("/time/usingNetworkTime"_json_pointer, false);
}

int usage() {
    std::cerr << "Usage: systemsetup [-getnetworktimeserver] [-setnetworktimeserver timeserver] "
                 "[-getusingnetworktime] [-setusingnetworktime on|off]\n";
    return 1;
}

int systemsetupMain(const std::vector<std::string>& args) {
    // Comes before the rights check, so the usage text is available to an ordinary user; every
    // real option needs root, the reading ones too.
    if (args.empty()) return usage();
    if (!simtools::isPrivileged()) {
        std::cout << "You need administrator access to run this tool... exiting!\n";
        return 1;
    }
    const std::string& option = args[0];
    // The argument count is part of each match, so a known option with a missing or extra argument
    // falls through to the usage text.
    if (option == "-getnetworktimeserver" && args.size() == 1) {
        std::cout << "Network Time Server: " << networkTimeServer() << "\n";
        return 0;
    }
    if (option == "-getusingnetworktime" && args.size() == 1) {
        std::cout << "Network Time: " << (usingNetworkTime() ? "On" : "Off") << "\n";
        return 0;
    }
    if (option == "-setnetworktimeserver" && args.size() == 2) {
        // Indexing creates the "time" object if it is missing, and its other settings are kept.
        simmac::updateMachine([&](json& m) { m["time"]["networkTimeServer"] = args[1]; });
        std::cout << "setNetworkTimeServer: " << args[1] << "\n";
        return 0;
    }
    if (option == "-setusingnetworktime" && args.size() == 2) {
        // A lower-case copy is compared, so "ON" is accepted, while the error message can still
        // show the argument as typed.
        std::string value = args[1];
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value != "on" && value != "off") {
            std::cerr << "Invalid argument: " << args[1] << "\n";
            return 1;
        }
        // Stored as a JSON boolean, the type usingNetworkTime reads back.
        simmac::updateMachine([&](json& m) { m["time"]["usingNetworkTime"] = value == "on"; });
        std::cout << "setUsingNetworkTime: " << (value == "on" ? "On" : "Off") << "\n";
        return 0;
    }
    return usage();
}

// ntpq -p: the peers of the time daemon. The daemon runs only while network time is on, and then
// has the configured server as its one peer.
int ntpqMain(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != "-p") {
        std::cerr << "usage: ntpq [-p] [host]\n";
        return 1;
    }
    if (!usingNetworkTime()) {
        std::cerr << "ntpq: read: Connection refused\n";
        return 1;
    }
    std::string server = networkTimeServer();
    // A running daemon without a server is an empty answer and not a failure, hence status 0,
    // unlike the refused connection above.
    if (server.empty()) {
        std::cerr << "No association ID's returned\n";
        return 0;
    }
    // The name column is exactly 15 characters wide: a 20-character server loses its last 5 and an
    // 8-character one gets 7 spaces, which keeps the later columns aligned.
    std::string remote = server.size() > 15 ? server.substr(0, 15) : server;
    remote.resize(15, ' ');
    // The asterisk is ntpq's mark for the peer in use. Apart from the name, the row is fixed text.
    std::cout << "     remote           refid      st t when poll reach   delay   offset  jitter\n"
              << "==============================================================================\n"
              << "*" << remote << " 17.253.34.125    2 u   35   64  377   12.345    0.123   0.456\n";
    return 0;
}

}  // namespace

SIMMAC_TOOL("systemsetup", systemsetupMain);
SIMMAC_TOOL("ntpq", ntpqMain);
