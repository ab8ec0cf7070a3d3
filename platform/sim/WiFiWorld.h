#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Keychain.h"

// The Wi-Fi world of the simulated Mac (the "wifi" section of machine.json, described in
// platform/WiFi.h), shared by the in-process CoreWLAN and reachability calls, the interface
// address list and the stand-in tools (networksetup, ipconfig, ifconfig).
//
// Time: the world runs on platform::Clock in milliseconds. Only the app's process stamps times; a
// tool runs on another clock, so what it starts (an automatic join, a new DHCP request) is left
// pending and stamped at the app's next look at the world.
namespace simmac::wifi {

using Millis = long long;

// The current clock's time in milliseconds.
Millis clockNow();

// The BSD name of the Wi-Fi interface (the IEEE80211 entry of network.interfaces); nil without.
std::optional<std::string> interfaceName(const nlohmann::json& m);
// The network.interfaces entry with that BSD name, or nullptr.
nlohmann::json* interfaceEntry(nlohmann::json& m, const std::string& bsdName);

// Brings the world up to `now` (nil in a tool: nothing time-based happens): the start time, a
// pending automatic join, the association time and a due lease. Returns whether anything changed;
// the joins and leases it made go to `calls` (for the call log), when given. A network that names
// a RADIUS server joins by itself only once decideEnterpriseJoins has let it in.
bool settle(nlohmann::json& m, std::optional<Millis> now, std::vector<std::vector<std::string>>* calls);
// In the app's process: settles machine.json to the clock, writing it only when it changed.
nlohmann::json settledMachine();

// A pending automatic join to a network that names a RADIUS server is decided as the system's
// 802.1X client decides it: by the exchange (radiusAccepts) with the credentials kept for the
// network (installedCredentials). The exchange takes a moment, so it runs here, before the world
// is settled and outside the machine's lock; its verdict stays in the world until the next
// power-on. A network no installed profile configures is not tried and stays pending. `m` is the
// caller's read of the machine; returns whether the world changed (then read it again).
bool decideEnterpriseJoins(const nlohmann::json& m, Millis now);
// Wi-Fi came on and has not joined by itself yet, with the power on and the interface up.
bool autoJoinDue(const nlohmann::json& m);
// The network entry decides its 802.1X joins by a RADIUS exchange ("radius").
bool namesRadiusServer(const nlohmann::json& network);
// The verdict recorded for a network since the last power-on (nil: none yet), and recording one
// (false when a join is no longer due or a verdict was recorded meanwhile).
std::optional<bool> enterpriseJoinVerdict(const nlohmann::json& m, const nlohmann::json& network);
bool recordEnterpriseJoinVerdict(nlohmann::json& m, const nlohmann::json& network, bool accepted);

// What the system's 802.1X client joins an SSID with: the Wi-Fi payload of an installed
// configuration profile for it (computer level or the logged-in user's), with the identity that
// the keychain's identity preference for the SSID names (EAP-TLS), or else the profile's user name
// and the password it holds or the keychain keeps for the SSID. nil when no installed profile
// configures the SSID.
struct EnterpriseCredentials {
    platform::KeychainIdentityRef identity;
    std::optional<std::string> username;
    std::optional<std::string> password;
};
std::optional<EnterpriseCredentials> installedCredentials(const std::string& ssid);

// The keychain services under which the 802.1X client keeps an SSID's identity preference and
// its password item.
std::string eapIdentityService(const std::string& ssid);
std::string eapPasswordService(const std::string& ssid);

// Changes made by the tools and the CoreWLAN calls alike.
void setPower(nlohmann::json& m, bool on);
void leave(nlohmann::json& m);
void setInterfaceUp(nlohmann::json& m, const std::string& bsdName, bool up);
void setDHCP(nlohmann::json& m, bool on);

// The current association's SSID and BSSID (nil when not associated).
std::optional<std::string> currentSSID(const nlohmann::json& m);
std::optional<std::string> currentBSSID(const nlohmann::json& m);
bool powerOn(const nlohmann::json& m);
// The Wi-Fi holds a lease whose address is neither link-local nor loop-back.
bool hasUsableLease(const nlohmann::json& m);

// The world's networks (each a "networks" entry) visible at `now`.
std::vector<nlohmann::json> visibleNetworks(const nlohmann::json& m, Millis now);

// Joins `network` now (the lease follows after its DHCP delay).
void join(nlohmann::json& m, const nlohmann::json& network, std::optional<Millis> now);

// One CoreWLAN line in the call log: {"tool": "CoreWLAN", "argv": argv, "status": status}.
void logCall(const std::vector<std::string>& argv, int status);

// The real 802.1X exchange for a network naming a RADIUS server: eapol_test with the identity
// (EAP-TLS) or the user name and password. True only when the server accepted; `problem` says why
// not when the exchange could not be run at all.
bool radiusAccepts(const nlohmann::json& radius, const platform::KeychainIdentityRef& identity,
                   const std::optional<std::string>& username, const std::optional<std::string>& password,
                   std::string* problem);

}  // namespace simmac::wifi
