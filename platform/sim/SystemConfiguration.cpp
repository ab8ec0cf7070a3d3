/*
 * Presents the network section of the machine's JSON in the shape of the system's network calls.
 * networkSection fetches one array by name, and the two public functions turn its entries into a
 * service dictionary and an interface list. Each call reads the machine afresh, and nothing is
 * written back.
 */
#include "platform/SystemConfiguration.h"

#include "Machine.h"

namespace platform::SystemConfiguration {
namespace {
// A missing or malformed section gives an empty array, so callers can loop without checking. The
// result is a copy because the machine's JSON is local here.
nlohmann::json networkSection(const char* name) {
    nlohmann::json m = simmac::machine();
    if (!m.contains("network") || !m["network"].is_object()) return nlohmann::json::array();
    const nlohmann::json& network = m["network"];
    if (!network.contains(name) || !network[name].is_array()) return nlohmann::json::array();
    return network[name];
}
}  // namespace

// Services keyed by their id, in the order of the source array. An entry without a string id is
// skipped, since it would have no key.
nlohmann::ordered_json networkServices(const std::string& /*clientName*/) {
    // machine.json keeps services flat; the preferences nest the interface facts.
    static const std::pair<const char*, const char*> fields[] = {{"type", kSCPropNetInterfaceType},
                                                                 {"hardware", kSCPropNetInterfaceHardware},
                                                                 {"device", kSCPropNetInterfaceDeviceName},
                                                                 {"userDefinedName", kSCPropUserDefinedName}};
    nlohmann::ordered_json services = nlohmann::ordered_json::object();
    for (const auto& service : networkSection("services")) {
        if (!service.is_object() || !service.contains("id") || !service["id"].is_string()) continue;
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        // A missing "hasInterface" counts as true. Only false leaves the interface out; a service
        // lacking the facts still gets an empty one.
        if (service.value("hasInterface", true)) {
            nlohmann::ordered_json interface = nlohmann::ordered_json::object();
            for (const auto& [from, to] : fields)
                if (service.contains(from) && service[from].is_string()) interface[to] = service[from].get<std::string>();
            entry[kSCCompInterface] = interface;
        }
        // The name goes on the service as well as into its interface, so it survives when there is
        // no interface.
        if (service.contains("userDefinedName") && service["userDefinedName"].is_string())
            entry[kSCPropUserDefinedName] = service["userDefinedName"].get<std::string>();
        services[service["id"].get<std::string>()] = entry;
    }
    return services;
}

std::vector<NetworkInterface> allNetworkInterfaces() {
    std::vector<NetworkInterface> list;
    for (const auto& i : networkSection("interfaces")) {
        if (!i.is_object()) continue;
        // An entry without a kind counts as Ethernet, and one without a BSD name is listed with an
        // empty name.
        std::string kind = i.value("kind", std::string("Ethernet"));
        list.push_back({i.value("bsdName", std::string()), kind});
    }
    return list;
}

}  // namespace platform::SystemConfiguration
