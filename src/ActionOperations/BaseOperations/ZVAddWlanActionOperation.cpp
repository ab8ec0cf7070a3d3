/*
 * Sets up 802.1X Wi-Fi for the SSIDs of one action's profile. Once credentials are found, it
 * handles one SSID at a time: old profiles for the name go, a password item or identity preference
 * is put into the keychain, and a new EAP profile, its binding to the Wi-Fi hardware address, a
 * preferred-network entry and a known-network entry are edited into a helper's property lists,
 * which the helper then applies. Two random ids tie the parts together: one joins profile and
 * binding, the other profile and password item. One applied SSID is enough for success.
 */
#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Requests/ZVEventReport.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"

// Set to 0 when an operation starts and to 1 once at least one SSID was applied, so an early
// return leaves it at 0.
std::atomic<int> wlanConfigFlag{0};

namespace {

constexpr long kNoCredentialsCode = 14;
constexpr long kNoCredentialsCodeLion = 29;

// SSID name -> priority of every SSID placed into a preferred-network list in this process. Only
// one operation runs at a time; the lock keeps the map sound for the tests' resets as well.
std::mutex gPriorityMutex;
// Lives as long as the process, so a later operation can still rank its SSIDs against those placed
// by an earlier one. Callers hold gPriorityMutex.
std::map<std::string, int>& priorityMap() {
    static std::map<std::string, int> map;
    return map;
}

// Tests for missing fields, not for empty text: an entry whose login is "" counts as filled.
bool isEmptyEntry(const ZVCredentialsEntry& entry) {
    return !entry.login && !entry.pass && !entry.userDescription && !entry.identity && !entry.commonName &&
           !entry.sanName;
}

std::string ssidName(const ZVSSID& ssid) {
    return ssid.name().value_or("");
}

std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` can't
    // loop forever. `from` must not be empty, since an empty string matches at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Builds one entry for the "Profiles" list, leaving out optional values that are missing.
// profileId must be the id also given to updateEapBindings, and passwordItemId the service name
// given to addPasswordItem, or the entry won't lead to its binding and password.
ZVPropertyList eapProfile(const ZVWLANProfile& profile, const std::string& ssid, const std::string& login,
                          const std::string& profileId, const std::string& passwordItemId) {
    ZVPropertyList configuration = ZVPropertyList::dictionary();
    const std::shared_ptr<ZVEAP>& eap = profile.eap();
    if (eap) {
        if (std::optional<int> type = eap->eapMethodType())
            configuration.setValue("AcceptEAPTypes", ZVPropertyList::array({ZVPropertyList::integer(*type)}));
    }
    if (profile.name()) configuration.setValue("Description", ZVPropertyList::string(*profile.name()));
    configuration.setValue("EAPFASTProvisionPAC", ZVPropertyList::boolean(true));
    configuration.setValue("EAPFASTUsePAC", ZVPropertyList::boolean(true));
    if (eap && eap->anonymousIdentity() && !eap->anonymousIdentity()->empty())
        configuration.setValue("OuterIdentity", ZVPropertyList::string(*eap->anonymousIdentity()));
    configuration.setValue("TLSVerifyServerCertificate", ZVPropertyList::boolean(true));
    // Changes just the spelling of the version letter: "MSCHAPV2" becomes "MSCHAPv2", while a
    // value such as "PAP" passes through unchanged.
    if (eap && eap->phase2())
        configuration.setValue("TTLSInnerAuthentication",
                               ZVPropertyList::string(replacingAll(*eap->phase2(), "MSCHAPV2", "MSCHAPv2")));
    if (!login.empty()) configuration.setValue("UserName", ZVPropertyList::string(login));
    configuration.setValue("UserPasswordKeychainItemID", ZVPropertyList::string(passwordItemId));

    ZVPropertyList entry = ZVPropertyList::dictionary();
    entry.setValue("ConnectByDefault", ZVPropertyList::boolean(true));
    entry.setValue("EAPClientConfiguration", configuration);
    entry.setValue("UniqueIdentifier", ZVPropertyList::string(profileId));
    entry.setValue("UserDefinedName", ZVPropertyList::string(ZVStringWithFormat("WPA: %@", ssid)));
    return entry;
}

// The 802.1X password item, through the security tool with every value its own argument.
void addPasswordItem(const std::string& ssid, const std::string& login, const std::string& password,
                     const std::string& service) {
    ZVNSLog("Setting credentials in keychain for [%@]", ssid);
    std::string label = ZVStringWithFormat("Enterprise Password (%@)", ssid);
    // The random item id is the service name, which is how the profile's
    // UserPasswordKeychainItemID refers to this password. The -T options list the programs that
    // may read the item without asking, and -U updates an item that already exists instead of
    // failing.
    ZVCommandLineScript::runProgram(ZVKeychainUtils::securityToolPath,
                                    {"add-generic-password", "-a", login, "-l", label, "-D", label, "-s", service, "-p",
                                     password, "-T", "group://Airport", "-T",
                                     "/System/Library/CoreServices/SystemUIServer.app", "-T",
                                     "/Applications/System Preferences.app", "-T", ZVUtils::pathForEAPOLClient(), "-U"});
}

}  // namespace

void ZVAddWlanActionOperation::resetPriorityMapForTesting() {
    std::lock_guard<std::mutex> guard(gPriorityMutex);
    priorityMap().clear();
}

std::optional<std::string> ZVAddWlanActionOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONNECTING");
}

double ZVAddWlanActionOperation::progress() const {
    return ZVConfiguringValue;
}

void ZVAddWlanActionOperation::operationStart() {
    wlanConfigFlag = 0;
    auto wlanAction = std::dynamic_pointer_cast<ZVAddWLANAction>(action());
    std::shared_ptr<ZVWLANProfile> profile = wlanAction ? wlanAction->wlanProfile() : nullptr;
    // Lowercased first, so "TLS" and "tls" both choose the identity path; a missing profile, EAP
    // or method counts as not TLS.
    bool isTLS = profile && profile->eap() && profile->eap()->method() &&
                 ZVExtensions::lowercaseString(*profile->eap()->method()) == "tls";

    std::optional<ZVCredentialsEntry> credentials;
    if (profile && profile->credentialsUUID())
        credentials = ZVActionsContext::sharedContext().credentialsForUUID(*profile->credentialsUUID());
    // A missing action or profile also ends here, because credentials are looked up only through
    // the profile; below this point profile is not null.
    if (!credentials || isEmptyEntry(*credentials)) {
        long code = ZVUtils::isRunningLionOrGreater() ? kNoCredentialsCodeLion : kNoCredentialsCode;
        finishWithError(ZVMakeError(ZVAddWLANProfileErrorDomain, code, {{"message", "no credentials"}}));
        return;
    }
    std::string login = credentials->login.value_or("");

    std::vector<std::shared_ptr<ZVSSID>> written;
    ZVErrorPtr keptError;
    for (const std::shared_ptr<ZVSSID>& ssid : profile->ssids()) {
        if (!ssid) continue;
        std::string name = ssidName(*ssid);
        // Each SSID gets its own helper and its own apply, so a failure is noted and the loop goes
        // on to the next SSID.
        ZVAddWlanActionOperationHelper helper;
        std::string passwordItemId = ZVExtensions::randomUUID();
        std::string profileId = ZVExtensions::randomUUID();

        // Must come before the list is read: an old profile read first would be written back by
        // the setValue below.
        helper.removeProfilesWithSSID(name);
        std::vector<ZVPropertyList> profiles = helper.eapProfiles().valueForKey("Profiles").uniqueItems();

        if (isTLS) {
            // Without a common name the preference would name whichever identity comes first.
            if (credentials->commonName && !credentials->commonName->empty())
                ZVKeychainUtils::addIdentityPreferenceForCommonName(*credentials->commonName, name, std::nullopt);
        } else {
            addPasswordItem(name, login, credentials->pass.value_or(""), passwordItemId);
        }

        profiles.push_back(eapProfile(*profile, name, login, profileId, passwordItemId));
        helper.eapProfiles().setValue("Profiles", ZVPropertyList::array(profiles));

        updateEapBindings(*ssid, profileId, helper);
        updatePreferences(*ssid, helper);
        updateAirportPreferences(*ssid, helper);

        ZVErrorPtr error;
        bool applied = helper.applyChangesError(&error);
        ZVNSLog("Helper apply changes result is %d", applied);
        if (applied) {
            ZVNSLog("adding ssid [%@] to successSSIDs", name);
            written.push_back(ssid);
        } else {
            ZVNSLog("Helper apply changes failed");
            // Keeps the error of the latest failure; it is reported only if no SSID could be
            // applied.
            keptError = error;
        }
    }

    if (written.empty()) {
        finishWithError(keptError);
        return;
    }
    // The SSIDs and the flag are stored before finishWithError, since that call tells the
    // observers, who may want to read them.
    ZVActionsContext::sharedContext().appendValidSsids(written);
    wlanConfigFlag = 1;
    finishWithError(nullptr);
}

void ZVAddWlanActionOperation::updateEapBindings(const ZVSSID& ssid, const std::string& profileId,
                                                 ZVAddWlanActionOperationHelper& helper) {
    std::optional<std::string> mac = ZVUtils::wirelessMacAddress();
    if (!mac) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "No Wi-Fi interface: no EAP binding written");
        return;
    }
    std::string key = ZVExtensions::lowercaseString(*mac);
    std::string name = ssidName(ssid);
    std::vector<ZVPropertyList> bindings;
    // Older bindings for this SSID are dropped so that the new one replaces them. A binding
    // without a network name doesn't equal `name` and is kept.
    for (auto& binding : helper.eapBindings().valueForKey(key).uniqueItems())
        if (binding.stringForKey("Wireless Network") != name) bindings.push_back(std::move(binding));

    ZVPropertyList binding = ZVPropertyList::dictionary();
    binding.setValue("Hardware Address", ZVPropertyList::string(key));
    binding.setValue("UniqueIdentifier", ZVPropertyList::string(profileId));
    binding.setValue("Wireless Network", ZVPropertyList::string(name));
    ZVNSLog("%@", binding.description());
    bindings.push_back(binding);
    helper.eapBindings().setValue(key, ZVPropertyList::array(bindings));
}

void ZVAddWlanActionOperation::updatePreferences(const ZVSSID& ssid, ZVAddWlanActionOperationHelper& helper) {
    ZVPropertyList& preferences = helper.preferences();
    std::string currentSet = preferences.stringForKey("CurrentSet").value_or("");
    static const std::string kSetsPrefix = "/Sets/";
    // CurrentSet is a path: "/Sets/ABC" has the prefix at 0, so the id starts at 0 + 6 and is
    // "ABC". Text without the prefix is used whole, and a missing value is looked up as an empty
    // id.
    size_t at = currentSet.find(kSetsPrefix);
    std::string setId = at == std::string::npos ? currentSet : currentSet.substr(at + kSetsPrefix.size());

    // Each level is a copy; the path is stored back only when every level is there.
    ZVPropertyList sets = preferences.valueForKey("Sets");
    if (!sets.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "NO SETS in preferences");
        return;
    }
    ZVPropertyList set = sets.valueForKey(setId);
    if (!set.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "NO SET with name %@ in preferences", setId);
        return;
    }
    ZVPropertyList network = set.valueForKey("Network");
    if (!network.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "NO NETWORK in set with name %@", setId);
        return;
    }
    ZVPropertyList interface = network.valueForKey("Interface");
    if (!interface.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "No Interface in set with name %@", setId);
        return;
    }
    std::string bsdName = ZVUtils::wirelessInterfaceName().value_or("");
    ZVPropertyList wifi = interface.valueForKey(bsdName);
    // Without a Wi-Fi interface the name is empty, so this stops before anything is stored under
    // an empty key.
    if (bsdName.empty() || !wifi.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "NO en");
        return;
    }
    ZVPropertyList airport = wifi.valueForKey("AirPort");
    if (!airport.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "no airport");
        return;
    }

    std::string name = ssidName(ssid);
    std::vector<ZVPropertyList> preferred;
    // Takes out this SSID's old entry, so it is placed anew by its current priority instead of
    // being listed twice.
    for (auto& entry : airport.valueForKey("PreferredNetworks").items())
        if (entry.stringForKey("SSID_STR") != name) preferred.push_back(std::move(entry));

    // Finds the place by priority, highest first. With A at 5, X unknown to the map and B at 2, an
    // SSID of priority 3 passes A (index 1), skips X and stops at B (index 2), giving A, X, new,
    // B. An equal priority goes behind the entry it ties with. If no listed entry is in the map,
    // index stays 0 and the SSID goes to the front.
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(gPriorityMutex);
        std::map<std::string, int>& priorities = priorityMap();
        for (size_t i = 0; i < preferred.size(); ++i) {
            std::optional<std::string> other = preferred[i].stringForKey("SSID_STR");
            if (!other) continue;
            auto placed = priorities.find(*other);
            if (placed == priorities.end()) continue;
            if (ssid.priority() > placed->second) {
                index = i;
                break;
            }
            index = i + 1;
        }
        // Recorded after the search, under the same lock, so a later SSID can be ranked against
        // this one; a repeated name takes its latest priority.
        priorities[name] = ssid.priority();
    }

    ZVPropertyList entry = ZVPropertyList::dictionary();
    entry.setValue("SSID_STR", ZVPropertyList::string(name));
    if (std::optional<std::string> security = ssid.securityTypeString())
        entry.setValue("SecurityType", ZVPropertyList::string(*security));
    entry.setValue("Unique Network ID", ZVPropertyList::string(ZVExtensions::randomUUID()));
    preferred.insert(preferred.begin() + static_cast<std::ptrdiff_t>(index), entry);
    ZVPropertyList list = ZVPropertyList::array(preferred);
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "%@", list.description());

    // Stored from the inside out: the levels are copies, so a parent stored before its child was
    // updated would keep the old list.
    airport.setValue("PreferredNetworks", list);
    wifi.setValue("AirPort", airport);
    interface.setValue(bsdName, wifi);
    network.setValue("Interface", interface);
    set.setValue("Network", network);
    sets.setValue(setId, set);
    preferences.setValue("Sets", sets);
}

void ZVAddWlanActionOperation::updateAirportPreferences(const ZVSSID& ssid, ZVAddWlanActionOperationHelper& helper) {
    ZVPropertyList& airportPreferences = helper.airportPreferences();
    // Unlike a missing level in updatePreferences, a missing dictionary here is replaced by an
    // empty one, and the entry is still written.
    ZVPropertyList known = airportPreferences.valueForKey("KnownNetworks");
    if (!known.isDictionary()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "No known networks");
        known = ZVPropertyList::dictionary();
    }
    ZVPropertyList entry = ZVPropertyList::dictionary();
    entry.setValue("Remembered channels", ZVPropertyList::array());
    entry.setValue("SSID_STR", ZVPropertyList::string(ssidName(ssid)));
    if (std::optional<std::string> security = ssid.securityTypeString())
        entry.setValue("SecurityType", ZVPropertyList::string(*security));
    entry.setValue("_timeStamp", ZVPropertyList::date(std::chrono::system_clock::now()));

    ZVPropertyList networks = ZVPropertyList::dictionary();
    // The key is a random id, so the network's name is held in SSID_STR; existing networks are
    // copied over under their old keys.
    networks.setValue(ZVExtensions::randomUUID(), entry);
    for (const std::string& key : known.keys()) networks.setValue(key, known.valueForKey(key));
    airportPreferences.setValue("KnownNetworks", networks);
}

void ZVAddWlanActionOperation::JsonGenerationConfigurationSuccess(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    // A null configuration sends no report.
    if (cloudConfig) ZVEventReport::sendConfigurationSuccess(*cloudConfig);
}
