/*
 * Forgets a Wi-Fi network in two stages: first the configuration profiles for its SSID are
 * deleted, then its entries are taken out of the AirPort preferences. The second stage needs an
 * administrator, an authorization and a remove type of 0, checked in that order. One of two
 * helpers edits the preferences in the session, and a single commit and apply follows. Each path
 * through operationStart ends in exactly one finishWithError call.
 */
#include "ActionOperations/LionOperations/ZVRemoveSSIDLionActionOperation.h"

#include <cstdio>
#include <set>

#include "ActionOperations/ZVProfilesUtils.h"
#include "ActionOperations/ZVProxyConfigurationActionOperation.h"
#include "ActionOperations/ZVSCPreferencesSteps.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "platform/SystemConfiguration.h"

namespace SC = platform::SystemConfiguration;
using nlohmann::ordered_json;

namespace {

constexpr const char* kAirportPreferencesID = "com.apple.airport.preferences.plist";
constexpr long kNoAuthorizationCode = -100;
constexpr long kRemoveFailedCode = 29;

// The type checks must come before the read: get on a non-string value throws, so a malformed
// entry counts as no match and is kept.
bool hasSSIDString(const ordered_json& entry, const std::string& ssid) {
    return entry.is_object() && entry.contains("SSIDString") && entry["SSIDString"].is_string() &&
           entry["SSIDString"].get<std::string>() == ssid;
}

// From 10.9: the known networks by key, and the order of their keys.
bool removeFromKnownNetworks(SC::SCPreferences& prefs, const ordered_json& preferredOrder, const std::string& ssid) {
    ordered_json known = prefs.getValue("KnownNetworks").value_or(ordered_json::object());
    if (!known.is_object() || known.empty()) return false;
    // Erasing goes to a copy because the loop is still iterating over the original object.
    ordered_json knownCopy = known;
    std::set<std::string> removedKeys;
    for (const auto& [key, entry] : known.items()) {
        if (!hasSSIDString(entry, ssid)) continue;
        knownCopy.erase(key);
        removedKeys.insert(key);
        ZVNSLog("Removed network dict from known networks");
    }
    // The order list holds keys, not SSIDs, so it is filtered by the keys just removed: with k2
    // removed, [k1, k2, k3] becomes [k1, k3].
    ordered_json orderCopy = ordered_json::array();
    for (const auto& key : preferredOrder)
        if (!(key.is_string() && removedKeys.count(key.get<std::string>()))) orderCopy.push_back(key);
    // Both writes are made before the results are combined, so a failed first one does not skip
    // the second.
    const bool orderSet = prefs.setValue("PreferredOrder", orderCopy);
    const bool knownSet = prefs.setValue("KnownNetworks", knownCopy);
    return orderSet && knownSet;
}

// 10.7 and 10.8: one list of remembered networks.
bool removeFromRememberedNetworks(SC::SCPreferences& prefs, const std::string& ssid) {
    ordered_json remembered = prefs.getValue("RememberedNetworks").value_or(ordered_json::array());
    ordered_json kept = ordered_json::array();
    if (remembered.is_array())
        for (const auto& entry : remembered)
            if (!hasSSIDString(entry, ssid)) kept.push_back(entry);
    return prefs.setValue("RememberedNetworks", kept);
}

}  // namespace

void ZVRemoveSSIDLionActionOperation::operationStart() {
    auto action = std::dynamic_pointer_cast<ZVRemoveSSIDAction>(this->action());
    // Without a name there is no network to forget.
    if (!action || !action->ssidName()) {
        finishWithError(nullptr);
        return;
    }
    const std::string ssid = *action->ssidName();

    // Done ahead of the administrator check, so a standard user still gets the profiles removed.
    ZVProfilesUtils::deleteProfilesForSSID(ssid, nullptr);
    if (!ZVUtils::isAdminUser()) {
        finishWithError(nullptr);
        return;
    }
    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    if (!authorization) {
        finishWithError(ZVMakeError(ZVRemoveSSIDErrorDomain, kNoAuthorizationCode, {}));
        return;
    }
    // For any other remove type the work ends here without an error, with the preferences
    // untouched.
    if (action->removeActionType() != 0) {
        finishWithError(nullptr);
        return;
    }
    auto prefs = SC::SCPreferences::createWithAuthorization("Tornvale", kAirportPreferencesID, authorization);
    if (!prefs) {
        finishWithError(nullptr);
        return;
    }

    ordered_json preferredOrder = prefs->getValue("PreferredOrder").value_or(ordered_json::array());
    // The stored data picks the layout, not a system version: a non-empty PreferredOrder array
    // means known networks, anything else the remembered list.
    const bool ok = preferredOrder.is_array() && !preferredOrder.empty()
                        ? removeFromKnownNetworks(*prefs, preferredOrder, ssid)
                        : removeFromRememberedNetworks(*prefs, ssid);

    // Every step runs even after a failed one; any failure gives the one error.
    bool failed = false;
    if (!ok) {
        ZVSCPreferencesSteps::printLastError();
        failed = true;
    }
    if (!ZVSCPreferencesSteps::commitAndApply(*prefs)) failed = true;
    prefs.reset();

    ZVErrorPtr error;
    if (failed)
        error = ZVMakeError(ZVSetProxyDomain, kRemoveFailedCode,
                            {{"message", "remove ssid failed"}, {"action", "RemoveSSIDAction"}});
    finishWithError(error);
}
