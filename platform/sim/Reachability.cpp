/*
 * Answers reachability queries from the simulated machine's JSON instead of the network. Each
 * flags query brings the Wi-Fi state up to now, counts a probe for the host, and takes the flags
 * from the host's own entry or else from a default rule.
 */
#include "platform/Reachability.h"

#include "Machine.h"
#include "WiFiWorld.h"

using nlohmann::json;

namespace platform::Reachability {

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    return std::make_shared<SCNetworkReachability>(SCNetworkReachability{hostName});
}

// False only for a null target: an unreachable host gives true with no flags set. `flags` may be
// null.
bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags) {
    if (!target) return false;
    namespace wifi = simmac::wifi;
    wifi::Millis now = wifi::clockNow();
    SCNetworkReachabilityFlags result = 0;
    std::vector<std::vector<std::string>> calls;
    simmac::updateMachine([&](json& m) {
        // Settling comes first so that the lease test below sees the state as of now.
        wifi::settle(m, now, &calls);
        json& state = m["wifi"]["state"];
        if (!state.contains("probes") || !state["probes"].is_object()) state["probes"] = json::object();
        // The first query is probe 1. With "fromProbe" 3, queries 1 and 2 find the host
        // unreachable and the third finds it reachable.
        long probe = state["probes"].value(target->hostName, 0L) + 1;
        state["probes"][target->hostName] = probe;
        const json reachability = m["wifi"].value("reachability", json::object());
        const json hosts = reachability.value("hosts", json::object());
        if (hosts.is_object() && hosts.contains(target->hostName) && hosts[target->hostName].is_object()) {
            const json& host = hosts[target->hostName];
            if (probe >= host.value("fromProbe", 1L) && host.value("reachable", true))
                result |= kSCNetworkReachabilityFlagsReachable;
            if (host.value("connectionRequired", false)) result |= kSCNetworkReachabilityFlagsConnectionRequired;
            // Leaves only the lambda, skipping the default rule; the logging below still runs.
            return;
        }
        std::string rule = reachability.value("default", std::string("whenConnected"));
        if (rule == "reachable" || (rule == "whenConnected" && wifi::hasUsableLease(m)))
            result |= kSCNetworkReachabilityFlagsReachable;
    });
    for (const auto& call : calls) wifi::logCall(call, 0);
    wifi::logCall({"reachability", target->hostName}, static_cast<int>(result));
    if (flags) *flags = result;
    return true;
}

}  // namespace platform::Reachability
