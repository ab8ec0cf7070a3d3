/*
 * Models the Wi-Fi of the simulated machine as plain JSON, with configuration under "wifi" and
 * what has happened so far under "wifi.state". Actions such as join, leave and setPower only
 * record facts and times; settle later turns them into automatic joins and DHCP leases according
 * to the clock. No timer runs, so time passes only when someone calls settle, usually through
 * settledMachine. The functions taking a non-const json change it in place, and storing the result
 * is left to updateMachine.
 */
#include "WiFiWorld.h"

#include <chrono>
#include <fstream>

#include "Machine.h"
#include "platform/Clock.h"

using nlohmann::json;

namespace simmac::wifi {
namespace {

// The lease of a machine whose world names none: the address the default Mac starts with.
const json& defaultDHCP() {
    static const json value = {{"after", 2}, {"address", "10.0.42.17"}};
    return value;
}

// The writing accessor: it creates the section, or replaces one that isn't an object. wifiSection
// is its reading twin, which adds nothing and falls back to a shared empty object.
json& wifi(json& m) {
    if (!m.contains("wifi") || !m["wifi"].is_object()) m["wifi"] = json::object();
    return m["wifi"];
}

const json& wifiSection(const json& m) {
    static const json empty = json::object();
    return m.contains("wifi") && m["wifi"].is_object() ? m["wifi"] : empty;
}

json& state(json& m) {
    json& w = wifi(m);
    if (!w.contains("state") || !w["state"].is_object()) w["state"] = json::object();
    return w["state"];
}

const json& stateSection(const json& m) {
    static const json empty = json::object();
    const json& w = wifiSection(m);
    return w.contains("state") && w["state"].is_object() ? w["state"] : empty;
}

// Gives an empty string for a missing key or a value that isn't text, so callers treat both as
// absent.
std::string text(const json& object, const char* key) {
    return object.is_object() && object.contains(key) && object[key].is_string() ? object[key].get<std::string>()
                                                                                  : std::string();
}

// The network entry joined now, or nullptr.
const json* joinedNetwork(const json& m) {
    const json& s = stateSection(m);
    std::string ssid = text(s, "ssid");
    std::string bssid = text(s, "bssid");
    const json& w = wifiSection(m);
    if (ssid.empty() || !w.contains("networks") || !w["networks"].is_array()) return nullptr;
    for (const auto& n : w["networks"])
        if (text(n, "ssid") == ssid && (bssid.empty() || text(n, "bssid") == bssid)) return &n;
    return nullptr;
}

// The joined network's own "dhcp" wins over the one for all of "wifi", and the built-in default
// comes last.
const json& dhcpFor(const json& m) {
    const json* network = joinedNetwork(m);
    if (network && network->contains("dhcp") && (*network)["dhcp"].is_object()) return (*network)["dhcp"];
    const json& w = wifiSection(m);
    if (w.contains("dhcp") && w["dhcp"].is_object()) return w["dhcp"];
    return defaultDHCP();
}

// Replaces the Wi-Fi interface's whole address list; an empty list takes its addresses away.
void setAddresses(json& m, const std::vector<std::string>& addresses) {
    auto name = interfaceName(m);
    if (!name) return;
    if (json* entry = interfaceEntry(m, *name)) (*entry)["ipv4"] = addresses;
}

bool interfaceUp(const json& m) {
    auto name = interfaceName(m);
    if (!name) return false;
    for (const auto& i : m.value("/network/interfaces"_json_pointer, json::array()))
        if (text(i, "bsdName") == *name) return i.value("up", true);
    return false;
}

// Leaves out link-local addresses (169.254.x.x) and loopback ones (127.x.x.x).
bool isUsableAddress(const std::string& address) {
    return !address.empty() && address.rfind("169.254.", 0) != 0 && address.rfind("127.", 0) != 0;
}

// The verdicts of the 802.1X exchanges for automatic joins since the last power-on.
constexpr const char* kVerdicts = "enterpriseVerdicts";

// Wi-Fi came on (or its interface up): the system joins a configured network by itself, deciding
// the 802.1X networks afresh.
void requestAutoJoin(json& m) {
    state(m)["joinPending"] = true;
    // Old verdicts must go, or a network refused once would be passed over again without a new
    // exchange.
    state(m).erase(kVerdicts);
}

}  // namespace

Millis clockNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::currentTime().time_since_epoch())
        .count();
}

std::optional<std::string> interfaceName(const json& m) {
    for (const auto& i : m.value("/network/interfaces"_json_pointer, json::array()))
        if (text(i, "kind") == "IEEE80211") {
            std::string name = text(i, "bsdName");
            if (name.empty()) return std::nullopt;
            return name;
        }
    return std::nullopt;
}

// The pointer leads into `m` itself and holds only until the interface list is changed.
json* interfaceEntry(json& m, const std::string& bsdName) {
    if (!m.contains("network") || !m["network"].contains("interfaces")) return nullptr;
    for (auto& i : m["network"]["interfaces"])
        if (text(i, "bsdName") == bsdName) return &i;
    return nullptr;
}

bool powerOn(const json& m) {
    return wifiSection(m).value("power", true);
}

std::optional<std::string> currentSSID(const json& m) {
    std::string ssid = text(stateSection(m), "ssid");
    if (ssid.empty()) return std::nullopt;
    return ssid;
}

std::optional<std::string> currentBSSID(const json& m) {
    if (!currentSSID(m)) return std::nullopt;
    std::string bssid = text(stateSection(m), "bssid");
    if (bssid.empty()) return std::nullopt;
    return bssid;
}

// Needs both the "leased" mark and a usable address on the interface, so an address kept from
// before any join doesn't count.
bool hasUsableLease(const json& m) {
    const json& s = stateSection(m);
    if (!currentSSID(m) || !s.value("leased", false)) return false;
    auto name = interfaceName(m);
    if (!name) return false;
    for (const auto& i : m.value("/network/interfaces"_json_pointer, json::array()))
        if (text(i, "bsdName") == *name && i.contains("ipv4") && i["ipv4"].is_array())
            for (const auto& a : i["ipv4"])
                if (a.is_string() && isUsableAddress(a.get<std::string>())) return true;
    return false;
}

std::vector<json> visibleNetworks(const json& m, Millis now) {
    std::vector<json> list;
    const json& w = wifiSection(m);
    if (!w.contains("networks") || !w["networks"].is_array()) return list;
    // Without a recorded start, the time counted is zero and only networks with no delay are
    // visible.
    Millis started = stateSection(m).value("startedAt", now);
    for (const auto& n : w["networks"]) {
        if (!n.is_object() || text(n, "ssid").empty()) continue;
        double after = n.value("visibleAfter", 0.0);
        // "visibleAfter" is in seconds: 1.5 makes a network visible 1500 ms after the start.
        if (now - started >= static_cast<Millis>(after * 1000)) list.push_back(n);
    }
    return list;
}

void leave(json& m) {
    json& s = state(m);
    // Has to be read before the SSID is erased, as that is what currentSSID looks at.
    bool wasJoined = currentSSID(m).has_value();
    s.erase("ssid");
    s.erase("bssid");
    s.erase("associatedAt");
    s["leased"] = false;
    // Leaving drops the lease; a machine that never joined in the world keeps its first address.
    if (wasJoined) setAddresses(m, {});
}

void join(json& m, const json& network, std::optional<Millis> now) {
    leave(m);
    // leave clears addresses only if a network was joined; this also removes the first address of
    // a machine that never was.
    setAddresses(m, {});
    json& s = state(m);
    s["ssid"] = text(network, "ssid");
    s["bssid"] = text(network, "bssid");
    // Without a time a null is stored, which settle replaces with its own time.
    s["associatedAt"] = now ? json(*now) : json();
    s["leased"] = false;
}

void setPower(json& m, bool on) {
    wifi(m)["power"] = on;
    if (!on) {
        leave(m);
        // Otherwise the request would outlive the power-off. The addresses go even when no network
        // was joined.
        state(m).erase("joinPending");
        setAddresses(m, {});
    } else {
        requestAutoJoin(m);
    }
}

void setInterfaceUp(json& m, const std::string& bsdName, bool up) {
    if (json* entry = interfaceEntry(m, bsdName)) (*entry)["up"] = up;
    // For interfaces other than the Wi-Fi one only the "up" mark changes.
    if (interfaceName(m) != bsdName) return;
    if (!up) {
        leave(m);
        setAddresses(m, {});
    } else if (powerOn(m)) {
        requestAutoJoin(m);
    }
}

void setDHCP(json& m, bool on) {
    json& s = state(m);
    s["dhcpOff"] = !on;
    s["leased"] = false;
    setAddresses(m, {});
    // A new request: the lease comes after the DHCP delay counted from now.
    if (on && currentSSID(m)) s["associatedAt"] = json();
}

// Brings the world up to `now` in a fixed order: start time, automatic join, lease. Returns
// whether the state or the interfaces changed, and adds the joins and leases it made to `calls`
// unless that is null. Without a time it does nothing.
bool settle(json& m, std::optional<Millis> now, std::vector<std::vector<std::string>>* calls) {
    if (!now) return false;
    json before = stateSection(m);
    json addressesBefore = m.value("/network/interfaces"_json_pointer, json::array());
    json& s = state(m);
    // A start time later than now, as after the clock was set back, is replaced by the present.
    if (!s.contains("startedAt") || !s["startedAt"].is_number() || s["startedAt"].get<Millis>() > *now) {
        s["startedAt"] = *now;
        // The network named as joined at the start comes with its lease.
        const json& w = wifiSection(m);
        if (w.contains("current") && w["current"].is_object() && !text(w["current"], "ssid").empty() &&
            !currentSSID(m)) {
            // Joined as of an hour ago, so a usual delay of a few seconds has long passed and the
            // lease follows in this same call.
            join(m, w["current"], *now - 1000 * 3600);
        }
    }
    if (autoJoinDue(m)) {
        for (const auto& n : visibleNetworks(m, *now))
            if (n.value("autoJoin", false) && (!namesRadiusServer(n) || enterpriseJoinVerdict(m, n) == true)) {
                join(m, n, *now);
                state(m).erase("joinPending");
                state(m).erase(kVerdicts);
                if (calls) calls->push_back({"autoJoin", text(n, "ssid")});
                break;
            }
    }
    json& st = state(m);
    if (currentSSID(m)) {
        if (!st.contains("associatedAt") || !st["associatedAt"].is_number() || st["associatedAt"].get<Millis>() > *now)
            st["associatedAt"] = *now;
        const json& dhcp = dhcpFor(m);
        // "after" is in seconds: associated at 10000 with "after" 2, the lease is due at 12000.
        Millis due = st["associatedAt"].get<Millis>() + static_cast<Millis>(dhcp.value("after", 0.0) * 1000);
        if (!st.value("leased", false) && !st.value("dhcpOff", false) && *now >= due &&
            dhcp.contains("address") && dhcp["address"].is_string()) {
            std::string address = dhcp["address"].get<std::string>();
            state(m)["leased"] = true;
            setAddresses(m, {address});
            if (calls) calls->push_back({"lease", *currentSSID(m), address});
        }
    }
    return stateSection(m) != before || m.value("/network/interfaces"_json_pointer, json::array()) != addressesBefore;
}

// Returns the machine as it stands now, storing what time has brought about.
json settledMachine() {
    Millis now = clockNow();
    json m = machine();
    // Verdicts were recorded in the stored machine, so the copy read before lacks them.
    if (decideEnterpriseJoins(m, now)) m = machine();
    // Trying settle on a copy first avoids an update when nothing would change. If something
    // would, settle runs again on the current state inside updateMachine, as that may differ from
    // the copy by then.
    json probe = m;
    if (!settle(probe, now, nullptr)) return m;
    json result;
    std::vector<std::vector<std::string>> calls;
    updateMachine([&](json& current) {
        settle(current, now, &calls);
        result = current;
    });
    for (const auto& call : calls) logCall(call, 0);
    return result;
}

bool autoJoinDue(const json& m) {
    return stateSection(m).value("joinPending", false) && powerOn(m) && interfaceUp(m);
}

bool namesRadiusServer(const json& network) {
    return network.is_object() && network.contains("radius") && network["radius"].is_object();
}

// Three answers: true for accepted, false for refused, and none when no exchange has been decided
// yet.
std::optional<bool> enterpriseJoinVerdict(const json& m, const json& network) {
    const json& s = stateSection(m);
    if (!s.contains(kVerdicts) || !s[kVerdicts].is_array()) return std::nullopt;
    for (const auto& v : s[kVerdicts])
        if (text(v, "ssid") == text(network, "ssid") && text(v, "bssid") == text(network, "bssid"))
            return v.value("accepted", false);
    return std::nullopt;
}

bool recordEnterpriseJoinVerdict(json& m, const json& network, bool accepted) {
    // The machine may have changed while the exchange ran, so a verdict is dropped when no join is
    // due any more or one is already there. The caller learns of it by the false result.
    if (!autoJoinDue(m) || enterpriseJoinVerdict(m, network)) return false;
    json& verdicts = state(m)[kVerdicts];
    if (!verdicts.is_array()) verdicts = json::array();
    verdicts.push_back({{"ssid", text(network, "ssid")}, {"bssid", text(network, "bssid")}, {"accepted", accepted}});
    return true;
}

void logCall(const std::vector<std::string>& argv, int status) {
    std::filesystem::path dir = root() / "var/log";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    json args = json::array();
    args.push_back("CoreWLAN");
    for (const auto& a : argv) args.push_back(a);
    json line = {{"tool", "CoreWLAN"}, {"argv", args}, {"privileged", false}, {"status", status}};
    std::ofstream out(dir / "calls.jsonl", std::ios::app);
    // Invalid UTF-8, which an SSID may contain, is replaced; by default dump would throw on it.
    out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace simmac::wifi
