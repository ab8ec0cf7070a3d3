/*
 * Makes the computer forget one Wi-Fi network, named by the action. It first has the helper remove
 * the profiles for the SSID, then takes the network out of three property lists the helper holds:
 * the EAP bindings, the network preferences and the AirPort preferences. Each step works alone and
 * returns quietly when its part of the data is absent, so one missing list does not stop the
 * others. The edits are made on the helper's lists, and applyChangesError comes last, so that it
 * sees all of them.
 */
#include "ActionOperations/ZVRemoveSSIDActionOperation.h"

#include <vector>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Utils/ZVUtils.h"

namespace {

constexpr const char* kSetsPrefix = "/Sets/";

// The list without the dictionary entries whose `key` text is the SSID; other entries stay in order.
ZVPropertyList withoutSSID(const std::vector<ZVPropertyList>& items, const std::string& key, const std::string& ssid) {
    ZVPropertyList kept = ZVPropertyList::array();
    for (const auto& item : items) {
        // The comparison is exact, including case. An entry that lacks the key has no text to
        // compare and is kept; several entries with the SSID are all dropped.
        if (item.isDictionary() && item.stringForKey(key) == ssid) continue;
        kept.addItem(item);
    }
    return kept;
}

}  // namespace

void ZVRemoveSSIDActionOperation::operationStart() {
    auto action = std::dynamic_pointer_cast<ZVRemoveSSIDAction>(this->action());
    // Without a name there is no network to forget: nothing is read or written.
    if (!action || !action->ssidName()) {
        finishWithError(nullptr);
        return;
    }
    const std::string ssid = *action->ssidName();

    ZVAddWlanActionOperationHelper helper;
    helper.removeProfilesWithSSID(ssid);
    removeEapBindingsWithHelper(helper, ssid);
    removePreferencesWithHelper(helper, ssid);
    removeAirportPreferencesWithHelper(helper, ssid);

    ZVErrorPtr error;
    // For a user who is not an administrator the changes are not applied and the operation
    // finishes without an error.
    if (ZVUtils::isAdminUser()) helper.applyChangesError(&error);
    finishWithError(error);
}

void ZVRemoveSSIDActionOperation::removeEapBindingsWithHelper(ZVAddWlanActionOperationHelper& helper,
                                                              const std::string& ssid) {
    // Bindings are stored under the Wi-Fi interface's hardware address, so without one there is no
    // list to look in.
    std::optional<std::string> mac = ZVUtils::wirelessMacAddress();
    if (!mac) return;
    ZVPropertyList bindings = helper.eapBindings().valueForKey(*mac);
    if (!bindings.isArray()) return;
    helper.eapBindings().setValue(*mac, withoutSSID(bindings.items(), "Wireless Network", ssid));
}

void ZVRemoveSSIDActionOperation::removePreferencesWithHelper(ZVAddWlanActionOperationHelper& helper,
                                                              const std::string& ssid) {
    // A reference, so the final setValue changes the helper's own preferences and not a copy.
    ZVPropertyList& preferences = helper.preferences();
    std::optional<std::string> currentSet = preferences.stringForKey("CurrentSet");
    std::optional<std::string> interfaceName = ZVUtils::wirelessInterfaceName();
    if (!currentSet || !interfaceName) return;
    const size_t at = currentSet->find(kSetsPrefix);
    if (at == std::string::npos) return;
    // CurrentSet is a path and the text after the prefix is the set's key: "/Sets/ABC" is found at
    // 0, the prefix is 6 long, and "ABC" remains.
    const std::string setId = currentSet->substr(at + std::string(kSetsPrefix).size());

    ZVPropertyList sets = preferences.valueForKey("Sets");
    ZVPropertyList set = sets.valueForKey(setId);
    ZVPropertyList network = set.valueForKey("Network");
    ZVPropertyList interfaces = network.valueForKey("Interface");
    ZVPropertyList interface = interfaces.valueForKey(*interfaceName);
    ZVPropertyList airport = interface.valueForKey("AirPort");
    std::vector<ZVPropertyList> preferred = airport.valueForKey("PreferredNetworks").items();
    // Leaving here when there are no preferred networks also keeps the store-back below from
    // creating levels that did not exist.
    if (preferred.empty()) return;

    // Copies stored back level by level keep every other entry on the path.
    airport.setValue("PreferredNetworks", withoutSSID(preferred, "SSID_STR", ssid));
    // The order runs from the innermost level outwards: each parent must receive its child after
    // the child has been changed.
    interface.setValue("AirPort", airport);
    interfaces.setValue(*interfaceName, interface);
    network.setValue("Interface", interfaces);
    set.setValue("Network", network);
    sets.setValue(setId, set);
    preferences.setValue("Sets", sets);
}

void ZVRemoveSSIDActionOperation::removeAirportPreferencesWithHelper(ZVAddWlanActionOperationHelper& helper,
                                                                     const std::string& ssid) {
    ZVPropertyList& airport = helper.airportPreferences();
    if (!airport.isDictionary()) return;
    ZVPropertyList known = airport.valueForKey("KnownNetworks");
    if (known.keys().empty()) return;
    // Entries are removed during the loop, so it depends on keys() giving a list separate from the
    // dictionary.
    for (const auto& key : known.keys()) {
        ZVPropertyList entry = known.valueForKey(key);
        // The network is recognized by the SSID inside the entry; the entry's key is not compared.
        if (entry.isDictionary() && entry.stringForKey("SSID_STR") == ssid) known.removeValueForKey(key);
    }
    airport.setValue("KnownNetworks", known);

    std::optional<std::string> interfaceName = ZVUtils::wirelessInterfaceName();
    if (!interfaceName) return;
    ZVPropertyList interface = airport.valueForKey(*interfaceName);
    // The interface's entry is handled in two shapes: a dictionary with the recent networks under
    // a key, whose other keys are kept, or an array that is itself the list of recent networks.
    if (interface.isDictionary()) {
        std::vector<ZVPropertyList> recent = interface.valueForKey("RecentNetworks").items();
        if (recent.empty()) return;
        interface.setValue("RecentNetworks", withoutSSID(recent, "SSID_STR", ssid));
        airport.setValue(*interfaceName, interface);
    } else if (interface.isArray()) {
        std::vector<ZVPropertyList> recent = interface.items();
        if (recent.empty()) return;
        // In this shape the filtered list replaces the interface's whole value.
        airport.setValue(*interfaceName, withoutSSID(recent, "SSID_STR", ssid));
    }
}
