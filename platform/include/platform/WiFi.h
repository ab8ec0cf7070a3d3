#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

// The Wi-Fi interface as CoreWLAN offers it: power, scans, association and the current network.
//
// On the simulated Mac the radio is the "wifi" section of machine.json (the Wi-Fi world). The
// interface itself is the entry of network.interfaces whose kind is "IEEE80211" (its BSD name and
// MAC); its "ipv4" list follows the world's DHCP lease. Every scan, association (with the kind of
// credentials, never a secret), power change, disassociation and lease is appended to the call log
// (var/log/calls.jsonl) as {"tool": "CoreWLAN", "argv": [...], "status": N}. Time in the world is
// platform::Clock's: "after" values are seconds of that clock, so tests on the virtual clock run in
// milliseconds. The stand-in tools (networksetup, ipconfig, ifconfig) change the same world.
//
// The world, with every key optional:
//
//   "wifi": {
//     "power": true,                       interface power
//     "networks": [ {                      what a scan can find
//       "ssid": "Tornvale Staff",
//       "bssid": "00:1c:b3:09:85:15",
//       "security": "wpa2-enterprise",     "open", "wep", "wpa2-personal" or "wpa2-enterprise"
//       "visibleAfter": 0,                 seconds after the world's start (its first Wi-Fi call)
//       "autoJoin": false,                 joined by the system itself when Wi-Fi powers on; one
//                                          with "radius" only once the server accepts the
//                                          credentials of the profile installed for it
//       "accepts": {                       the credentials an association must bring
//         "psk": "the key",                  personal networks (absent: any key is refused)
//         "users": [{"user": "u", "password": "p"}],  enterprise with user name and password
//         "identities": ["<SHA-1 hex of a certificate>"] or "anyIdentity": true
//                                            enterprise with an identity
//       },
//       "radius": {                        enterprise only: decide by a real EAP exchange instead of
//         "host": "127.0.0.1", "port": 18121, "secret": "testing123",  "accepts"
//         "caFile": "/abs/ca.pem",           the CA the supplicant checks the server against
//         "eapMethod": "PEAP"                for user name and password ("PEAP" or "TTLS"); an
//       },                                   identity always runs EAP-TLS
//       "dhcp": {...}                      this network's lease, in place of the world's
//     } ],
//     "dhcp": {"after": 2, "address": "10.0.42.17"},
//                                          the lease: seconds after association, and the address
//                                          (a normal one, "169.254.x.x", "127.0.0.1", or null: none)
//     "reachability": {
//       "default": "whenConnected",        unlisted hosts: "whenConnected" (reachable while the
//                                          Wi-Fi holds a lease outside 169.254. and 127.),
//                                          "reachable" or "unreachable"
//       "hosts": {"example.net": {"reachable": true, "connectionRequired": false, "fromProbe": 1}}
//     },                                   fromProbe: reachable only from the Nth probe of that host
//     "failures": {
//       "power": {"code": -3902},          setPower fails with this code
//       "scan": {"onScan": 3, "code": -3905},  the Nth scan of the world (counted from 1) fails
//       "associate": {"code": -3905, "ssid": "X"}  associations (to X only, when given) fail
//     },
//     "current": {"ssid": "X", "bssid": "..."}   the network joined at the start (optional)
//   }
//
// The simulation keeps its own bookkeeping under "wifi.state" (start time, association time,
// scan count, probe counts); tests leave it alone.
//
// Call-log lines ("argv" after "CoreWLAN"; "status" 0 or the CWError code unless said otherwise):
//   ["scanForNetworksWithName", SSID]         status: networks found, or the error code
//   ["associate", SSID, KIND]                 KIND: "open", "key", "username+password", "identity"
//   ["setPower", "on"|"off"]   ["disassociate"]   ["autoJoin", SSID]   ["lease", SSID, ADDRESS]
//                                             autoJoin status: 1 when the RADIUS server refused
//   ["reachability", HOST]                    status: the flags read
namespace platform::WiFi {

// CoreWLAN's error domain and the codes the simulated radio reports.
inline constexpr const char* kCWErrorDomain = "com.apple.coreWLAN.error";
inline constexpr long kCWEAPOLErr = 1;                 // 802.1X authentication failed
inline constexpr long kCWInvalidParameterErr = -3900;  // no such network, or missing credentials
inline constexpr long kCWUnknownErr = -3902;
inline constexpr long kCWNotSupportedErr = -3903;
inline constexpr long kCWTimeoutErr = -3905;
inline constexpr long kCWAssociationDeniedErr = -3909;  // the network refused the credentials
inline constexpr long kCWPowerOffErr = -3931;           // the radio is off

struct CWError {
    std::string domain = kCWErrorDomain;
    long code = 0;
    std::string description;
};

enum class CWSecurity { None, WEP, Personal, Enterprise };

// One network a scan returned (a CWNetwork).
struct CWNetwork {
    std::string ssid;
    std::string bssid;
    CWSecurity security = CWSecurity::None;
};
using CWNetworkRef = std::shared_ptr<const CWNetwork>;

class CWInterface {
public:
    // The Wi-Fi interface with that BSD name; nil when there is no Wi-Fi interface of that name.
    static std::shared_ptr<CWInterface> interfaceWithName(const std::optional<std::string>& name);

    const std::string& interfaceName() const { return name_; }

    bool powerOn() const;
    // Turns the radio on or off. Turning it off leaves the network.
    bool setPower(bool on, std::optional<CWError>* error);
    // Leaves the current network (nothing when none).
    void disassociate();

    // The networks in range with exactly that SSID (every SSID when nil). Empty when none; an
    // error (radio off, or an injected failure) leaves the list empty.
    std::vector<CWNetworkRef> scanForNetworksWithName(const std::optional<std::string>& ssid,
                                                      std::optional<CWError>* error);

    // Joins an open, WEP or personal network; `password` is the key (nil for an open network).
    bool associateToNetwork(const CWNetworkRef& network, const std::optional<std::string>& password,
                            std::optional<CWError>* error);
    // Joins an 802.1X network with an identity (EAP-TLS) or with a user name and password.
    bool associateToEnterpriseNetwork(const CWNetworkRef& network, const KeychainIdentityRef& identity,
                                      const std::optional<std::string>& username,
                                      const std::optional<std::string>& password, std::optional<CWError>* error);

    // The current association; nil when not associated.
    std::optional<std::string> ssid() const;
    std::optional<std::string> bssid() const;

    explicit CWInterface(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

}  // namespace platform::WiFi
