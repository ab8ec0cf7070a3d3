/*
 * Acts out the Wi-Fi interface on the machine's JSON state instead of real hardware. Reads such as
 * ssid and powerOn look at a settled copy of the machine, while actions go through changeWorld,
 * which settles pending joins and leases and then applies the change in one update. Both
 * association methods share associate and differ only in how they judge credentials. Actions add a
 * line to the call log with their status, and outcomes can be forced by the entries under
 * "failures".
 */
#include "platform/WiFi.h"

#include "Machine.h"
#include "WiFiWorld.h"

using nlohmann::json;
namespace wifi = simmac::wifi;

namespace platform::WiFi {
namespace {

// Runs `change` on the world brought up to the clock, under the machine's lock (an automatic
// 802.1X join decided before it); the world's own joins and leases go to the call log after it.
template <typename Change>
void changeWorld(Change&& change) {
    // One time serves both the 802.1X decision and settle, so both judge the same moment. The
    // decision has to come first, because settle joins a network with a RADIUS server only on a
    // verdict already recorded.
    wifi::Millis now = wifi::clockNow();
    wifi::decideEnterpriseJoins(simmac::machine(), now);
    std::vector<std::vector<std::string>> calls;
    simmac::updateMachine([&](json& m) {
        wifi::settle(m, now, &calls);
        change(m, now);
    });
    // settle reports only joins and leases that took place, hence the status 0.
    for (const auto& call : calls) wifi::logCall(call, 0);
}

// A missing or unknown "security" value counts as an open network.
CWSecurity securityOf(const json& network) {
    std::string kind = network.value("security", std::string("open"));
    if (kind == "wep") return CWSecurity::WEP;
    if (kind == "wpa2-personal" || kind == "wpa-personal") return CWSecurity::Personal;
    if (kind == "wpa2-enterprise" || kind == "wpa-enterprise") return CWSecurity::Enterprise;
    return CWSecurity::None;
}

CWError makeError(long code, std::string description) {
    CWError error;
    error.code = code;
    error.description = std::move(description);
    return error;
}

// The failure injected for associations to `ssid`, if any.
std::optional<CWError> injectedAssociationFailure(const json& m, const std::string& ssid) {
    const json* failure = nullptr;
    if (m.contains("wifi") && m["wifi"].contains("failures") && m["wifi"]["failures"].contains("associate"))
        failure = &m["wifi"]["failures"]["associate"];
    if (!failure || !failure->is_object()) return std::nullopt;
    // A failure entry without an "ssid" text applies to associations with any network.
    if (failure->contains("ssid") && (*failure)["ssid"].is_string() && (*failure)["ssid"].get<std::string>() != ssid)
        return std::nullopt;
    return makeError(failure->value("code", kCWTimeoutErr), "association failed");
}

// The world's entry for a network a scan returned, when it is still in range.
std::optional<json> findNetwork(const json& m, const CWNetworkRef& network, wifi::Millis now) {
    // Both SSID and BSSID must match, so two access points sharing a name stay distinct. The
    // result is a copy, which outlives the machine snapshot it was found in.
    if (!network) return std::nullopt;
    for (const auto& n : wifi::visibleNetworks(m, now))
        if (n.value("ssid", std::string()) == network->ssid && n.value("bssid", std::string()) == network->bssid)
            return n;
    return std::nullopt;
}

// Tells whether an entry of the list `listKey` under "accepts" satisfies `match`. A missing or
// malformed list accepts nothing.
bool accepted(const json& network, const char* listKey, const std::function<bool(const json&)>& match) {
    if (!network.contains("accepts") || !network["accepts"].is_object()) return false;
    const json& accepts = network["accepts"];
    if (!accepts.contains(listKey) || !accepts[listKey].is_array()) return false;
    for (const auto& entry : accepts[listKey])
        if (match(entry)) return true;
    return false;
}

}  // namespace

// The machine has at most one Wi-Fi interface here, the one wifi::interfaceName finds; another
// name, an empty one or none gives nullptr.
std::shared_ptr<CWInterface> CWInterface::interfaceWithName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return nullptr;
    if (wifi::interfaceName(simmac::machine()) != *name) return nullptr;
    return std::make_shared<CWInterface>(*name);
}

bool CWInterface::powerOn() const {
    return wifi::powerOn(wifi::settledMachine());
}

// An injected "power" failure leaves the power setting as it was, though changeWorld has already
// settled the world by then.
bool CWInterface::setPower(bool on, std::optional<CWError>* error) {
    std::optional<CWError> failure;
    changeWorld([&](json& m, wifi::Millis) {
        const json* injected = nullptr;
        if (m.contains("wifi") && m["wifi"].contains("failures") && m["wifi"]["failures"].contains("power"))
            injected = &m["wifi"]["failures"]["power"];
        if (injected && injected->is_object()) {
            failure = makeError(injected->value("code", kCWUnknownErr), "power change failed");
            return;
        }
        wifi::setPower(m, on);
    });
    wifi::logCall({"setPower", on ? "on" : "off"}, failure ? static_cast<int>(failure->code) : 0);
    // Written on success too, which clears an error left from an earlier call.
    if (error) *error = failure;
    return !failure;
}

void CWInterface::disassociate() {
    changeWorld([](json& m, wifi::Millis) { wifi::leave(m); });
    wifi::logCall({"disassociate"}, 0);
}

std::vector<CWNetworkRef> CWInterface::scanForNetworksWithName(const std::optional<std::string>& ssid,
                                                              std::optional<CWError>* error) {
    std::vector<CWNetworkRef> found;
    std::optional<CWError> failure;
    changeWorld([&](json& m, wifi::Millis now) {
        // settle ran just before in changeWorld and has made sure that "wifi" and its "state" are
        // objects.
        json& s = m["wifi"]["state"];
        long scan = s.value("scans", 0L) + 1;
        // The count is stored before the power check, so a scan that fails also counts.
        s["scans"] = scan;
        if (!wifi::powerOn(m)) {
            failure = makeError(kCWPowerOffErr, "the Wi-Fi power is off");
            return;
        }
        const json failures = m["wifi"].value("failures", json::object());
        // "onScan" picks one scan by its number: with 2, the first scan works, the second fails
        // and the third works again. Without it the default 0 matches no scan, as a fresh count
        // starts at 1.
        if (failures.contains("scan") && failures["scan"].is_object() && failures["scan"].value("onScan", 0L) == scan) {
            failure = makeError(failures["scan"].value("code", kCWUnknownErr), "scan failed");
            return;
        }
        for (const auto& n : wifi::visibleNetworks(m, now)) {
            std::string name = n.value("ssid", std::string());
            if (ssid && name != *ssid) continue;
            found.push_back(std::make_shared<CWNetwork>(CWNetwork{name, n.value("bssid", std::string()), securityOf(n)}));
        }
    });
    // For a scan that worked, the logged status is the number of networks found after filtering by
    // name.
    wifi::logCall({"scanForNetworksWithName", ssid.value_or("")},
                  failure ? static_cast<int>(failure->code) : static_cast<int>(found.size()));
    if (error) *error = failure;
    return found;
}

namespace {

// The common path of both associations: find the network, let `decide` judge the credentials
// (outside the machine's lock: an 802.1X exchange takes a moment), then join or leave.
bool associate(const CWNetworkRef& network, const std::string& credentialKind,
               const std::function<std::optional<CWError>(const json& entry)>& decide, std::optional<CWError>* error) {
    wifi::Millis now = wifi::clockNow();
    // The checks run on a snapshot, and the world is changed only afterwards in changeWorld, so
    // `decide` can take its time without holding up other users of the machine.
    json m = wifi::settledMachine();
    std::optional<CWError> failure;
    std::optional<json> entry = findNetwork(m, network, now);
    // The order matters: the null check protects network->ssid further down, and `decide` is
    // reached only when `entry` holds a value. The first failure found is the one reported.
    if (!network) failure = makeError(kCWInvalidParameterErr, "no network");
    else if (!wifi::powerOn(m)) failure = makeError(kCWPowerOffErr, "the Wi-Fi power is off");
    else if (!entry) failure = makeError(kCWInvalidParameterErr, "the network is not in range");
    else if (auto injected = injectedAssociationFailure(m, network->ssid)) failure = injected;
    else failure = decide(*entry);
    changeWorld([&](json& world, wifi::Millis at) {
        // A failed association also drops the network the machine was on before. Without a failure
        // `entry` is set, since its absence is itself a failure.
        if (failure) wifi::leave(world);
        else wifi::join(world, *entry, at);
    });
    wifi::logCall({"associate", network ? network->ssid : std::string(), credentialKind},
                  failure ? static_cast<int>(failure->code) : 0);
    if (error) *error = failure;
    return !failure;
}

}  // namespace

bool CWInterface::associateToNetwork(const CWNetworkRef& network, const std::optional<std::string>& password,
                                     std::optional<CWError>* error) {
    // Used for the call log only; it has no say in whether the network accepts the password.
    std::string kind = password && !password->empty() ? "key" : "open";
    return associate(
        network, kind,
        [&](const json& entry) -> std::optional<CWError> {
            switch (securityOf(entry)) {
            case CWSecurity::None:
                // An open network joins whatever password was passed.
                return std::nullopt;
            case CWSecurity::WEP:
            case CWSecurity::Personal: {
                // The password must equal the "psk" text exactly; a network entry without one
                // refuses every key.
                const json accepts = entry.value("accepts", json::object());
                if (password && accepts.contains("psk") && accepts["psk"].is_string() &&
                    accepts["psk"].get<std::string>() == *password)
                    return std::nullopt;
                return makeError(kCWAssociationDeniedErr, "the network refused the key");
            }
            case CWSecurity::Enterprise:
                break;
            }
            return makeError(kCWInvalidParameterErr, "an 802.1X network needs enterprise credentials");
        },
        error);
}

// Checks the kind of network first, then whether the credentials are complete, and only then
// whether the network takes them. The first two give kCWInvalidParameterErr, a refusal gives
// kCWEAPOLErr.
bool CWInterface::associateToEnterpriseNetwork(const CWNetworkRef& network, const KeychainIdentityRef& identity,
                                               const std::optional<std::string>& username,
                                               const std::optional<std::string>& password,
                                               std::optional<CWError>* error) {
    std::string kind = identity ? "identity" : "username+password";
    return associate(
        network, kind,
        [&](const json& entry) -> std::optional<CWError> {
            if (securityOf(entry) != CWSecurity::Enterprise)
                return makeError(kCWInvalidParameterErr, "not an 802.1X network");
            if (!identity && (!username || username->empty()))
                return makeError(kCWInvalidParameterErr, "no identity and no user name");
            if (identity && (!identity->certificate || !identity->privateKey))
                return makeError(kCWInvalidParameterErr, "the identity has no key");
            // A "radius" object settles the matter alone; the "accepts" lists are consulted only
            // for networks without one.
            if (entry.contains("radius") && entry["radius"].is_object()) {
                std::string problem;
                if (wifi::radiusAccepts(entry["radius"], identity, username, password, &problem)) return std::nullopt;
                return makeError(kCWEAPOLErr, problem.empty() ? "802.1X authentication failed" : problem);
            }
            bool ok = false;
            if (identity) {
                const json accepts = entry.value("accepts", json::object());
                // With "anyIdentity" true the list isn't searched; otherwise the certificate's
                // SHA-1 must be in "identities".
                ok = accepts.value("anyIdentity", false) ||
                     accepted(entry, "identities", [&](const json& sha1) {
                         return sha1.is_string() && sha1.get<std::string>() == identity->certificate->sha1;
                     });
            } else {
                // username can be dereferenced here because the earlier check turned away calls
                // with neither identity nor user name. A missing password is compared as an empty
                // one.
                ok = accepted(entry, "users", [&](const json& user) {
                    return user.is_object() && user.value("user", std::string()) == *username &&
                           user.value("password", std::string()) == password.value_or("");
                });
            }
            if (ok) return std::nullopt;
            return makeError(kCWEAPOLErr, "802.1X authentication failed");
        },
        error);
}

// Reading goes through settledMachine, so this call may itself carry out a pending automatic join
// or lease and store it.
std::optional<std::string> CWInterface::ssid() const {
    return wifi::currentSSID(wifi::settledMachine());
}

std::optional<std::string> CWInterface::bssid() const {
    return wifi::currentBSSID(wifi::settledMachine());
}

}  // namespace platform::WiFi
