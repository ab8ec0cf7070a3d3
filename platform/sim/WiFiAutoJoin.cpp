// The automatic join of 802.1X networks that name a RADIUS server: the system's own 802.1X client
// joins such a network by itself only when the server accepts the credentials kept for it.
#include <mutex>

#include "ConfigurationProfiles.h"
#include "Machine.h"
#include "WiFiWorld.h"
#include "platform/Keychain.h"
#include "platform/WiFi.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace simmac::wifi {
namespace {

constexpr long kEapTls = 13;

std::optional<std::string> stringValue(const ordered_json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
    return object[key].get<std::string>();
}

// The Wi-Fi payload for `ssid` of the profiles installed at computer level and for the logged-in
// user; the last one installed wins, as a later profile for a network replaces the earlier one.
std::optional<ordered_json> installedWiFiPayload(const std::string& ssid) {
    std::optional<ordered_json> found;
    for (const std::string& scope : {std::string(profiles::kComputerLevel), loggedInUser()}) {
        for (const auto& profile : profiles::installedProfiles(scope)) {
            if (!profile.is_object() || !profile.contains("PayloadContent") || !profile["PayloadContent"].is_array())
                continue;
            for (const auto& payload : profile["PayloadContent"])
                if (stringValue(payload, "PayloadType") == "com.apple.wifi.managed" &&
                    stringValue(payload, "SSID_STR") == ssid)
                    found = payload;
        }
    }
    return found;
}

bool acceptsEapTls(const ordered_json& eap) {
    if (!eap.contains("AcceptEAPTypes") || !eap["AcceptEAPTypes"].is_array()) return false;
    for (const auto& type : eap["AcceptEAPTypes"])
        if (type.is_number_integer() && type.get<long>() == kEapTls) return true;
    return false;
}

// The identity the keychain's identity preference for the SSID names (login keychain first).
platform::KeychainIdentityRef preferredIdentity(const std::string& ssid) {
    for (const auto& keychain : {platform::Keychain::login(), platform::Keychain::system()}) {
        if (!keychain) continue;
        std::optional<std::string> sha1 = keychain->identityPreference(eapIdentityService(ssid));
        if (!sha1) continue;
        for (const auto& identity : keychain->identities())
            if (identity->certificate && identity->certificate->sha1 == *sha1) return identity;
    }
    return nullptr;
}

// The password item the keychain keeps for the SSID (and the user name, when the profile names one).
std::optional<std::string> storedPassword(const std::string& ssid, const std::optional<std::string>& username) {
    for (const auto& keychain : {platform::Keychain::login(), platform::Keychain::system()}) {
        platform::KeychainGenericPasswordRef item;
        std::string secret;
        if (keychain && keychain->findGenericPassword(eapPasswordService(ssid), username, &item) == 0 && item &&
            keychain->genericPasswordSecret(*item, &secret) == 0)
            return secret;
    }
    return std::nullopt;
}

}  // namespace

std::optional<EnterpriseCredentials> installedCredentials(const std::string& ssid) {
    std::optional<ordered_json> payload = installedWiFiPayload(ssid);
    if (!payload) return std::nullopt;
    const ordered_json eap = payload->value("EAPClientConfiguration", ordered_json::object());
    EnterpriseCredentials credentials;
    if (acceptsEapTls(eap)) {
        credentials.identity = preferredIdentity(ssid);
        return credentials;
    }
    credentials.username = stringValue(eap, "UserName");
    credentials.password = stringValue(eap, "UserPassword");
    if (!credentials.password) credentials.password = storedPassword(ssid, credentials.username);
    return credentials;
}

bool decideEnterpriseJoins(const json& m, Millis now) {
    // One exchange at a time: a thread that looks at the world meanwhile sees it as it is, without
    // waiting for (or repeating) the exchange.
    static std::mutex deciding;
    std::unique_lock<std::mutex> lock(deciding, std::try_to_lock);
    if (!lock.owns_lock() || !autoJoinDue(m)) return false;
    json world = machine();  // another thread may have decided since `m` was read
    settle(world, now, nullptr);  // brings the start time, and so what is in range, up to now
    if (!autoJoinDue(world)) return false;

    bool changed = false;
    // The networks in the order settle tries them: up to the first it will join.
    for (const auto& network : visibleNetworks(world, now)) {
        if (!network.value("autoJoin", false)) continue;
        if (!namesRadiusServer(network)) break;
        std::optional<bool> verdict = enterpriseJoinVerdict(world, network);
        if (verdict == true) break;
        if (verdict == false) continue;
        const std::string ssid = network.value("ssid", std::string());
        std::optional<EnterpriseCredentials> credentials = installedCredentials(ssid);
        if (!credentials) continue;
        bool accepted = false;
        if (credentials->identity || (credentials->username && !credentials->username->empty())) {
            std::string problem;
            accepted = radiusAccepts(network["radius"], credentials->identity, credentials->username,
                                     credentials->password, &problem);
        }
        bool recorded = false;
        updateMachine([&](json& current) { recorded = recordEnterpriseJoinVerdict(current, network, accepted); });
        changed = changed || recorded;
        if (recorded && !accepted) logCall({"autoJoin", ssid}, static_cast<int>(platform::WiFi::kCWEAPOLErr));
        if (accepted) break;
    }
    return changed;
}

}  // namespace simmac::wifi
