/*
 * Walks a configuration's actions and undoes what running them left on the Mac: keychain items, a
 * certificate, mounted images, unpacked folders, Wi-Fi power and Wi-Fi profiles. revertChanges
 * picks a step by action type and carries one username through the walk, which a credentials
 * action sets and a later Wi-Fi action can fall back on, so document order matters. Logins are
 * looked up in the shared ZVActionsContext, which is why both the revert and the flush empty it
 * last. A step whose data is absent returns quietly, so one incomplete action does not hold up the
 * rest.
 */
#include "Controllers/ZVChangesReverter.h"

#include <set>

#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"
#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVProfilesUtils.h"
#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/ProcessInfo.h"

namespace {

// These numbers must match the concrete action classes: each step casts to the class it expects,
// and when the cast fails the step does nothing.
constexpr int kCredentialsType = 23;
constexpr int kAddCertificateType = 8;
constexpr int kInstallSoftwareType = 11;
constexpr int kEnableWiFiType = 4;
constexpr int kAddWiFiType = 5;

}  // namespace

void ZVChangesReverter::revertChanges(const std::shared_ptr<ZVCloudConfig>& config) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Reverting changes");
    // The login found last in the walk. After a credentials action for "anna", a Wi-Fi profile
    // without a credentials UUID of its own still has the password items of "anna" deleted.
    std::string username;
    for (const std::shared_ptr<ZVAction>& action : ZVCloudConfig::actionsOf(config)) {
        if (!action) continue;
        switch (action->type()) {
            case kCredentialsType: revertCredentials(*action, &username); break;
            case kAddCertificateType: revertCertificate(*action); break;
            case kInstallSoftwareType: revertSoftware(*action); break;
            case kEnableWiFiType: switchWiFiOff(); break;
            // A failed cast passes a null pointer here, which revertWiFiProfile checks for before
            // using it.
            case kAddWiFiType: revertWiFiProfile(std::dynamic_pointer_cast<ZVAddWLANAction>(action), &username); break;
            default: break;
        }
    }
    // This has to follow the walk, because the credentials and Wi-Fi steps read their logins from
    // these entries.
    ZVActionsContext::sharedContext().removeAllCredentials();
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Reverting changes ended");
}

// Looks only at the first credentials of the action. An early return leaves the username of an
// earlier action in place.
void ZVChangesReverter::revertCredentials(const ZVAction& action, std::string* username) {
    const auto* credentialsAction = dynamic_cast<const ZVCredentialsAction*>(&action);
    if (!credentialsAction || !credentialsAction->credentials() || credentialsAction->credentials()->empty()) return;
    const std::shared_ptr<ZVCredentials>& credentials = credentialsAction->credentials()->front();
    if (!credentials || !credentials->uuid()) return;
    // From here on the username is overwritten: a missing entry or an entry without a login sets
    // it to the empty string.
    std::optional<ZVCredentialsEntry> entry = ZVActionsContext::sharedContext().credentialsForUUID(*credentials->uuid());
    *username = entry ? entry->login.value_or("") : std::string();
    // The identity is found by username, so an empty one must not reach the deletion.
    if (credentials->tlsEnrollment() && !username->empty())
        ZVKeychainUtils::deletePrivateKeyAndCertificateForUsername(*username);
}

void ZVChangesReverter::revertCertificate(const ZVAction& action) {
    const auto* certificateAction = dynamic_cast<const ZVAddCertificateAction*>(&action);
    if (!certificateAction || !certificateAction->certificate()) return;
    // Without a fingerprint the command would have nothing to select the certificate by, so the
    // step ends here.
    const std::optional<std::string>& fingerprint = certificateAction->certificate()->fingerPrint();
    if (!fingerprint || fingerprint->empty()) return;
    // Only the login keychain: a copy an administrator trusted in the System keychain stays.
    const std::string keychain = platform::ProcessInfo::homeDirectory() + "/Library/Keychains/login.keychain";
    // Selecting by hash rather than by name spares other certificates that share the common name.
    // Quoting keeps a home directory with a space in its path one argument.
    ZVCommandLineScript runner(ZVStringWithFormat("security delete-certificate -Z %@ %@\n",
                                                  ZVCommandLineScript::quotedArgument(*fingerprint),
                                                  ZVCommandLineScript::quotedArgument(keychain)),
                               ZVAuthorizationManager::authorization());
    runner.execute();
}

void ZVChangesReverter::revertSoftware(const ZVAction& action) {
    auto& context = ZVActionsContext::sharedContext();
    // The paths are recorded for the run, not per action. Once a disk image or zip action has
    // emptied the list, later software actions return at the check below.
    std::vector<std::string> recorded = context.installedSoftwarePaths();
    if (recorded.empty()) return;
    const auto* softwareAction = dynamic_cast<const ZVInstallSoftwareAction*>(&action);
    if (!softwareAction || !softwareAction->installationInfo()) return;
    const ZVInstallSotwareInfo& info = *softwareAction->installationInfo();
    const std::string path = info.path().value_or("");
    if (path.empty()) return;

    // The handler kind the installation used, found the way it found the installer.
    std::shared_ptr<ZVPathHandler> handler;
    const std::string parameters = info.parameters().value_or("");
    // Type 0 uses the path as it stands, type 2 looks below the bundle's resources, so "tool.dmg"
    // becomes "<resources>/software/tool.dmg", and type 1 treats the path as a URL and uses the
    // download's file name. Another type leaves the handler null and ends the step.
    if (info.pathType() == 0)
        handler = ZVPathHandlersFactory::pathHandlerForPath(path, parameters);
    else if (info.pathType() == 2)
        handler = ZVPathHandlersFactory::pathHandlerForPath(platform::Bundle::resourcePath() + "/software/" + path,
                                                            parameters);
    else if (info.pathType() == 1)
        // The downloaded file's name, as the installation named it.
        handler = ZVPathHandlersFactory::pathHandlerForPath(ZVInstallSoftwareActionOperation::downloadFileNameForURL(path), "");
    if (!handler) return;

    // This handler is new and did not mount anything itself, so it must be given each recorded
    // path before its clean-up runs.
    if (auto dmg = std::dynamic_pointer_cast<ZVDMGPathHandler>(handler)) {
        for (const std::string& mounted : recorded) {
            dmg->setMountPath(mounted);
            dmg->performCleanup();
        }
    } else if (auto zip = std::dynamic_pointer_cast<ZVZipPathHandler>(handler)) {
        // As with disk images, one handler is reused by pointing it at each recorded folder in
        // turn.
        for (const std::string& unpacked : recorded) {
            zip->setUnzipPath(unpacked);
            zip->performCleanup();
        }
    } else {
        // Returning here skips the clearing below, so the recorded paths remain for a later disk
        // image or zip action.
        return;  // packages, applications and commands leave nothing to undo
    }
    // Forgetting the paths keeps a second revert from cleaning them up again.
    context.removeAllInstalledSoftwarePaths();
}

// Does nothing when no wireless interface is found. The script comes from the enable operation,
// called with false for off, and runs without an authorization.
void ZVChangesReverter::switchWiFiOff() {
    if (std::optional<std::string> interface = ZVUtils::wirelessInterfaceName())
        ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(*interface, false), nullptr).execute();
}

// SSIDs "Guest" and "Staff" give "com.tornvale.Staff". When there is no last SSID or it has no
// name, only the prefix "com.tornvale." is returned.
std::string ZVChangesReverter::wifiProfileIdentifier(const ZVAddWLANAction& action) {
    const auto& profile = action.wlanProfile();
    std::string name;
    if (profile && !profile->ssids().empty() && profile->ssids().back())
        name = profile->ssids().back()->name().value_or("");
    return ZVStringWithFormat("com.tornvale.%@", name);
}

void ZVChangesReverter::revertWiFiProfile(const std::shared_ptr<ZVAddWLANAction>& action, std::string* username) {
    if (!action || !action->wlanProfile()) return;
    const ZVWLANProfile& profile = *action->wlanProfile();

    if (ZVUtils::isRunningLionOrGreater()) {
        // Without this check the identifier would be the bare prefix, which names no particular
        // network.
        if (!profile.ssids().empty())
            ZVProfilesUtils::deleteProfileWithId(wifiProfileIdentifier(*action), ZVAuthorizationManager::authorization());
    } else {
        // The EAP profile named after the Wi-Fi profile, and the ones the add-Wi-Fi operation
        // writes, which are named after each of its SSIDs: without those the revert would leave
        // every installed profile whose name differs from its network's.
        std::set<std::string> installedNames;
        // The set merges equal names: a profile "Office" with the SSIDs "Office" and "Lab" gives
        // just "WPA: Office" and "WPA: Lab".
        if (profile.name()) installedNames.insert(ZVStringWithFormat("WPA: %@", *profile.name()));
        for (const std::shared_ptr<ZVSSID>& ssid : profile.ssids())
            if (ssid && ssid->name()) installedNames.insert(ZVStringWithFormat("WPA: %@", *ssid->name()));
        ZVAddWlanActionOperationHelper helper;
        ZVPropertyList list = helper.eapProfiles().isNil() ? ZVPropertyList() : helper.eapProfiles().valueForKey("Profiles");
        if (!installedNames.empty() && list.isArray()) {
            std::vector<ZVPropertyList> kept;
            // An entry without a UserDefinedName is compared as the empty string. The set cannot
            // hold that, since its names start with "WPA: ", so such entries are kept.
            for (const ZVPropertyList& entry : list.items())
                if (!installedNames.count(entry.stringForKey("UserDefinedName").value_or(""))) kept.push_back(entry);
            helper.eapProfiles().setValue("Profiles", ZVPropertyList::array(kept));
            // A failure to apply is only logged, and the password items are still removed
            // afterwards.
            ZVErrorPtr error;
            if (!helper.applyChangesError(&error))
                ZVUtils::TVLLOG(MyTNLogLevelError, "Helper apply changes failed: %@", error);
        }
    }

    // The profile's own entry takes precedence over the username carried in. If the entry has no
    // login the username becomes empty and removeCredentials does nothing; if there is no entry
    // the earlier username stays.
    if (profile.credentialsUUID()) {
        if (auto entry = ZVActionsContext::sharedContext().credentialsForUUID(*profile.credentialsUUID()))
            *username = entry->login.value_or("");
    }
    removeCredentials(*username, action);
}

void ZVChangesReverter::removeCredentials(const std::string& username, const std::shared_ptr<ZVAddWLANAction>& action) {
    if (!action || !action->wlanProfile() || action->wlanProfile()->ssids().empty()) return;
    // Trimming serves this test only; the lookup below uses the username exactly as given.
    if (ZVExtensions::trimmedWhitespace(username).empty()) return;
    for (const std::shared_ptr<ZVSSID>& ssid : action->wlanProfile()->ssids()) {
        if (!ssid) continue;
        const std::string service = ZVStringWithFormat(ZVKeychainServiceNameFormat, ssid->name().value_or(""));
        platform::KeychainGenericPasswordRef item;
        // An item that is not found is simply passed over, so SSIDs that never had a password
        // stored cause no error.
        if (ZVKeychainUtils::findGenericPassword(service, username, &item) == platform::KeychainStatus::success) {
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Removing generic password for: %@", service);
            ZVKeychainUtils::deleteGenericPassword(item);
        }
    }
}

// Unlike the revert, this uses only the login of each Wi-Fi profile's own entry and leaves
// profiles, certificates and Wi-Fi power alone.
void ZVChangesReverter::flushCredentials(const std::shared_ptr<ZVCloudConfig>& config) {
    auto& context = ZVActionsContext::sharedContext();
    for (const std::shared_ptr<ZVAction>& action : ZVCloudConfig::actionsOf(config)) {
        if (!action || action->type() != kAddWiFiType) continue;
        auto wifi = std::dynamic_pointer_cast<ZVAddWLANAction>(action);
        if (!wifi || !wifi->wlanProfile() || !wifi->wlanProfile()->credentialsUUID()) continue;
        const std::string& uuid = *wifi->wlanProfile()->credentialsUUID();
        std::optional<ZVCredentialsEntry> entry = context.credentialsForUUID(uuid);
        if (!entry) continue;
        if (entry->login) removeCredentials(*entry->login, wifi);
        // The stored entry is replaced by a default one, so no field of the old login survives in
        // it.
        context.updateCredentialsForUUID(uuid, [](ZVCredentialsEntry& values) { values = ZVCredentialsEntry{}; });
    }
    // Also drops the entries that no Wi-Fi action refers to.
    context.removeAllCredentials();
}

// Types 4, 23, 5 give 1, and a list without type 23 gives its size, so a caller must compare with
// the size before indexing. Null actions are skipped but still count as positions.
std::size_t ZVChangesReverter::firstCredentialsActionIndex(const std::shared_ptr<ZVCloudConfig>& config) {
    const auto& actions = ZVCloudConfig::actionsOf(config);
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i] && actions[i]->type() == kCredentialsType) return i;
    return actions.size();
}
