/*
 * Configures Wi-Fi from the run's document in one of two ways, which operationStart picks by the
 * profile type. An enterprise profile is turned into a configuration profile file, which is
 * installed and then removed, once the old profiles and keychain items of its SSIDs have been
 * replaced. Any other type puts one password per SSID into the keychain through the security tool.
 * Both ways then reorder the preferred networks and end with a single finishWithError.
 * wlanConfigLionFlag outlives the operation: it is cleared at the start and set just before a
 * successful finish.
 */
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"

#include <algorithm>
#include <map>

#include "ActionOperations/ZVAddLanActionOperation.h"
#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "ActionOperations/ZVMobileConfigBuilder.h"
#include "ActionOperations/ZVMobileConfigFile.h"
#include "ActionOperations/ZVProfilesUtils.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVHandOverValues.h"
#include "Requests/ZVEventReport.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/WiFiCredentials.h"

std::atomic<int> wlanConfigLionFlag{0};

namespace {

constexpr int kAddWLANActionType = 5;
constexpr int kEnterpriseProfileType = 1;

ZVErrorPtr operationError(const std::string& message) {
    return ZVMakeError(ZVAddWlanActionOperationLionErrorDomain, 29, {{"message", message}, {"action", "AddWlanAction"}});
}

// Gives null for a null action as well as for one of another class, so callers have a single null
// test to make.
std::shared_ptr<ZVWLANProfile> profileOf(const std::shared_ptr<ZVAction>& action) {
    auto wlanAction = std::dynamic_pointer_cast<ZVAddWLANAction>(action);
    return wlanAction ? wlanAction->wlanProfile() : nullptr;
}

// The method is compared in lower case and as a whole: "TLS" matches, "TTLS" does not. A profile
// without an EAP part or method counts as not TLS.
bool isTLS(const std::shared_ptr<ZVWLANProfile>& profile) {
    return profile && profile->eap() && profile->eap()->method() &&
           ZVExtensions::lowercaseString(*profile->eap()->method()) == "tls";
}

// The major version is tested first because the minor number starts again with a new major one:
// 11.0 passes by its major number, 10.10 by its minor one, and 10.8 fails both.
bool isMavericksOrGreater() {
    return ZVUtils::osMajorVersion() > 10 || (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() >= 9);
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Every value is an argument of its own: the password never stands inside a shell line.
void runSecurity(const std::vector<std::string>& args) {
    // The outcome of the tool is not handed back, so a failed keychain write does not stop the
    // operation.
    ZVCommandLineScript::runProgram(ZVKeychainUtils::securityToolPath, args);
}

// Stores what one SSID needs to authenticate: an identity for TLS, otherwise a login and password.
// From 10.9 on this goes through CoreWLAN's keychain functions, before that through an identity
// preference or a generic password item. Nothing is returned; a failing CoreWLAN status is logged
// and the installation goes on.
void storeCredentials(const std::string& ssid, bool tls, const std::optional<ZVCredentialsEntry>& entry) {
    if (isMavericksOrGreater()) {
        using namespace platform::WiFiCredentials;
        if (tls) {
            // Without an entry a null identity is passed on, and the call is still made.
            platform::OSStatus status = CWKeychainSetWiFiEAPIdentity(CWKeychainDomain::User, bytesOf(ssid),
                                                                     entry ? entry->identity : nullptr);
            if (status != 0) ZVUtils::TVLLOG(MyTNLogLevelError, "CWKeychainSetWiFiEAPIdentity failed %d", status);
        } else {
            platform::OSStatus status = CWKeychainSetWiFiEAPUsernameAndPassword(
                CWKeychainDomain::User, bytesOf(ssid), entry ? entry->login : std::nullopt,
                entry ? entry->pass : std::nullopt);
            if (status != 0)
                ZVUtils::TVLLOG(MyTNLogLevelError, "CWKeychainSetWiFiEAPUsernameAndPassword failed %d", status);
        }
        return;
    }
    if (tls) {
        // Without a common name the preference would name whichever identity comes first.
        if (entry && entry->commonName && !entry->commonName->empty())
            ZVKeychainUtils::addIdentityPreferenceForCommonName(*entry->commonName, ssid, std::nullopt);
        return;
    }
    // The tool needs a value after -a and -p, so a missing login or password becomes an empty
    // argument instead of being left out, which would shift the arguments behind it.
    std::string login = entry && entry->login ? *entry->login : std::string();
    std::string pass = entry && entry->pass ? *entry->pass : std::string();
    // The service is built from the same format that installEnterpriseProfile searches with, so a
    // later run can find this item and remove it. With -U an item that already exists is updated
    // instead of making the command fail.
    runSecurity({"add-generic-password", "-a", login, "-l", ZVStringWithFormat("Enterprise Password (%@)", ssid), "-D",
                 "802.1x Password", "-s", ZVStringWithFormat(ZVKeychainServiceNameFormat, ssid), "-p", pass, "-T",
                 "group://Airport", "-T", "/System/Library/CoreServices/SystemUIServer.app", "-T",
                 "/Applications/System Preferences.app", "-T", ZVUtils::pathForEAPOLClient(), "-T",
                 platform::Bundle::bundlePath(), "-U"});
}

// The order of two networks by their SSIDs' priorities: one with a priority before one without,
// the higher priority first; the rest keep their order.
using Priorities = std::map<std::string, std::int32_t>;
// The sort must be stable, since networks without a priority compare as equal and have to stay in
// the user's order. Priorities 3, none, 7, none come out as 7, 3, none, none.
template <typename Item, typename PriorityOf>
void sortByPriority(std::vector<Item>& items, PriorityOf priorityOf) {
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        std::optional<std::int32_t> pa = priorityOf(a), pb = priorityOf(b);
        // Two items without a priority give false in both directions, as do two equal ones;
        // std::stable_sort requires such a strict ordering.
        return pa && (!pb || *pa > *pb);
    });
}

std::optional<std::int32_t> lookUp(const Priorities& priorities, const std::optional<std::string>& ssid) {
    if (!ssid) return std::nullopt;
    auto it = priorities.find(*ssid);
    if (it == priorities.end()) return std::nullopt;
    return it->second;
}

// Collects the priorities over all add-Wi-Fi actions of the document, not just the one this
// operation carries out. A priority of 0 counts as none and is left out, so lookUp finds nothing
// for that SSID. If a name occurs twice, the later non-zero priority replaces the earlier one.
Priorities documentPriorities(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    Priorities priorities;
    if (!cloudConfig || !cloudConfig->deviceConfigurations()) return priorities;
    for (const auto& action : cloudConfig->deviceConfigurations()->actions()) {
        if (!action || action->type() != kAddWLANActionType) continue;
        std::shared_ptr<ZVWLANProfile> profile = profileOf(action);
        if (!profile) continue;
        for (const auto& ssid : profile->ssids())
            if (ssid && ssid->name() && !ssid->name()->empty() && ssid->priority() != 0)
                priorities[*ssid->name()] = ssid->priority();
    }
    return priorities;
}

}  // namespace

std::optional<std::string> ZVAddWlanActionOperationLion::statusString() const {
    std::string text = ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING").value_or("");
    bool sierraOrLater = ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() > 11;
    if (sierraOrLater && isTLS(profileOf(action())))
        return ZVStringWithFormat("%@\n\n\nYou may be prompted to enter your computer's desktop password more than "
                                  "once. This is an expected behavior, please select \"Always allow\" when prompted.",
                                  text);
    return text;
}

void ZVAddWlanActionOperationLion::operationStart() {
    wlanConfigLionFlag = 0;
    std::shared_ptr<ZVWLANProfile> profile = profileOf(action());
    // A missing profile takes the enterprise branch, which is why storePreSharedKeys can use its
    // profile without a null test.
    if (profile && profile->type() != kEnterpriseProfileType)
        storePreSharedKeys();
    else
        installEnterpriseProfile();
}

void ZVAddWlanActionOperationLion::installEnterpriseProfile() {
    std::shared_ptr<ZVWLANProfile> profile = profileOf(action());
    bool tls = isTLS(profile);
    std::optional<ZVPropertyList> mobileConfig = ZVMobileConfigBuilder::mobileConfigForCloudConfig(
        cloudConfig(), std::dynamic_pointer_cast<ZVAddWLANAction>(action()), nullptr);
    // The order of these tests matters: profile may be null here and is read only once a mobile
    // configuration has been built. A true result from write means the file could not be saved. Up
    // to this point no stored credentials or installed profiles have been touched.
    if (!mobileConfig || profile->ssids().empty() || ZVMobileConfigFile::write(*mobileConfig)) {
        finishWithError(operationError("mobile profile save failed"));
        return;
    }

    std::optional<ZVCredentialsEntry> entry;
    // A profile without a credentials UUID, or one whose UUID is not known to the context, leaves
    // entry empty; the profile is installed all the same.
    if (profile->credentialsUUID()) entry = ZVActionsContext::sharedContext().credentialsForUUID(*profile->credentialsUUID());
    std::optional<std::string> login = entry ? entry->login : std::nullopt;

    std::vector<std::shared_ptr<ZVSSID>> configured;
    for (const auto& ssid : profile->ssids()) {
        if (!ssid) continue;
        std::string name = ssid->name().value_or("");
        // Old profiles, the old password item and the identity preference go before
        // storeCredentials runs. The other way round, the removal would take away what was just
        // stored.
        ZVProfilesUtils::deleteProfilesForSSID(name);
        std::string service = ZVStringWithFormat(ZVKeychainServiceNameFormat, name);
        platform::KeychainGenericPasswordRef item;
        // The search is narrowed by the run's login when there is one; without an entry, login is
        // empty and the service alone selects the item.
        if (ZVKeychainUtils::findGenericPassword(service, login, &item) == platform::KeychainStatus::success) {
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Removing generic password for: %@", service);
            ZVKeychainUtils::deleteGenericPassword(item);
        }
        ZVKeychainUtils::removeIdentityPreferenceForSSID(name);
        storeCredentials(name, tls, entry);
        configured.push_back(ssid);
        if (ZVUtils::isAdminUser()) {
            ZVAddWlanActionOperationHelper helper;
            ZVErrorPtr error;
            // A failure here is logged for this SSID only; the loop and the installation go on.
            if (!helper.applyChangesError(&error))
                ZVUtils::TVLLOG(MyTNLogLevelError, "Helper apply changes failed: %@", error);
        }
    }

    ZVMobileConfigFile::InstallResult installed = ZVMobileConfigFile::install();
    // The file is removed before the outcome is looked at, so that it does not stay behind on
    // either of the failing paths below.
    ZVMobileConfigFile::remove();
    // A missing authorization is reported with the authorization manager's own error, which keeps
    // it apart from the code 29 of a failed installation.
    if (installed.outcome == ZVMobileConfigFile::Outcome::NoAuthorization) {
        finishWithError(ZVAuthorizationManager::sharedManager()->currentAuthorizationError());
        return;
    }
    if (installed.outcome == ZVMobileConfigFile::Outcome::Failed) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Add profiles script error %@", installed.error);
        finishWithError(operationError("adding profile failed"));
        return;
    }

    // No error is asked for: the profile is installed by now, and a failed reordering is logged
    // without failing the operation. storePreSharedKeys does pass an error and fails with it.
    modifyPreferredNetworks(nullptr);
    // This must wait until the installation has succeeded, because the connect operation accepts
    // an EAP fall-back network only if its name is in this list.
    if (!configured.empty()) ZVActionsContext::sharedContext().appendValidSsids(configured);
    wlanConfigLionFlag = 1;
    finishWithError(nullptr);
}

void ZVAddWlanActionOperationLion::storePreSharedKeys() {
    std::shared_ptr<ZVWLANProfile> profile = profileOf(action());
    if (profile->credentialsUUID()) {
        std::optional<ZVCredentialsEntry> entry =
            ZVActionsContext::sharedContext().credentialsForUUID(*profile->credentialsUUID());
        // The run's own password comes first; the handed-over key is used if there is no entry or
        // the entry has no password.
        std::optional<std::string> psk = entry && entry->pass ? entry->pass : ZVHandOverValues::configuredPSK();
        for (const auto& ssid : profile->ssids()) {
            if (!ssid) continue;
            runSecurity({"add-generic-password", "-a", ssid->name().value_or(""), "-D", "AirPort network password", "-s",
                         "AirPort", "-p", psk.value_or(""), "-T", "group://Airport", "-T",
                         "/System/Library/CoreServices/SystemUIServer.app", "-T", "/Applications/System Preferences.app",
                         "-T", platform::Bundle::bundlePath(), "-T", "/usr/libexec/airportd", "-U"});
        }
    }
    ZVErrorPtr error;
    // Runs even for a profile without a credentials UUID: no key is stored then, but the networks
    // are still put in order.
    modifyPreferredNetworks(&error);
    if (!error) wlanConfigLionFlag = 1;
    finishWithError(error);
}

// Works on whichever of two layouts the preferences have. If KnownNetworks has entries,
// PreferredOrder lists their keys and is sorted; otherwise the entries of RememberedNetworks are
// sorted directly. No network is added or removed in either case.
bool ZVAddWlanActionOperationLion::modifyPreferredNetworks(ZVErrorPtr* error) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Modifing network order");
    ZVAddWlanActionOperationHelper helper;
    ZVPropertyList airport = helper.airportPreferences();
    Priorities priorities = documentPriorities(cloudConfig());

    ZVPropertyList known = airport.valueForKey("KnownNetworks");
    if (known.isDictionary() && !known.keys().empty()) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Known networks %@", known.description());
        ZVPropertyList order = airport.valueForKey("PreferredOrder");
        if (!order.isArray()) order = ZVPropertyList::array();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Preffered networks %@", order.description());
        // PreferredOrder holds keys, not names, so each key is first tied to the priority of the
        // SSID in its KnownNetworks entry. If k1 is "Guest" without a priority and k2 is "Office"
        // with 5, the order k1, k2 becomes k2, k1.
        std::map<std::string, std::optional<std::int32_t>> keyPriorities;
        for (const std::string& key : known.keys()) {
            ZVPropertyList network = known.valueForKey(key);
            if (!network.isDictionary()) {
                ZVUtils::TVLLOG(MyTNLogLevelWarning, "did not find networkDict in profile");
                continue;
            }
            std::optional<std::string> ssid = network.stringForKey("SSIDString");
            if (!ssid) {
                ZVUtils::TVLLOG(MyTNLogLevelWarning,
                                "did not find SSIDString in profile [key: %@], possible passpoint profile, SKIPPING", key);
                continue;
            }
            keyPriorities[key] = lookUp(priorities, ssid);
        }
        std::vector<ZVPropertyList> keys = order.items();
        sortByPriority(keys, [&](const ZVPropertyList& key) -> std::optional<std::int32_t> {
            std::optional<std::string> text = key.stringValue();
            // A key that is no string, or that was skipped above, has no priority: it stays in the
            // list, behind those that have one.
            auto it = text ? keyPriorities.find(*text) : keyPriorities.end();
            return it == keyPriorities.end() ? std::nullopt : it->second;
        });
        ZVPropertyList sorted = ZVPropertyList::array(keys);
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Sorted preferred networks %@", sorted.description());
        airport.setValue("PreferredOrder", sorted);
    } else {
        std::vector<ZVPropertyList> remembered = airport.valueForKey("RememberedNetworks").items();
        sortByPriority(remembered, [&](const ZVPropertyList& network) {
            return lookUp(priorities, network.stringForKey("SSIDString"));
        });
        airport.setValue("RememberedNetworks", ZVPropertyList::array(remembered));
    }
    // The reordered preferences have to be back in the helper before applyChangesError is called
    // on it below.
    helper.airportPreferences() = airport;

    // For a user who is not an administrator nothing is written, *error stays as it was and the
    // result is still true.
    if (ZVUtils::isAdminUser()) {
        ZVErrorPtr applyError;
        helper.applyChangesError(&applyError);
        if (applyError) {
            ZVUtils::TVLLOG(MyTNLogLevelError, "Helper error %@", applyError);
            if (error) *error = applyError;
        }
    }
    return true;
}

// Without a document no report is posted.
void ZVAddWlanActionOperationLion::JsonGenerationConfigurationSuccess(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    if (cloudConfig) ZVEventReport::sendConfigurationSuccessLion(*cloudConfig, LanConfigLionFlag != 0);
}
