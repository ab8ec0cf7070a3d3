/*
 * Runs one wired-network action from start to finish. It builds a configuration profile from the
 * action and the cloud configuration and writes it to a file before touching existing state. Then
 * it clears old profiles and a stored password network by network, and installs the file once for
 * all networks. Every path through the operation ends in finishWithError, with null meaning
 * success.
 */
#include "ActionOperations/ZVAddLanActionOperation.h"

#include "ActionOperations/ZVMobileConfigBuilderLAN.h"
#include "ActionOperations/ZVMobileConfigCommon.h"
#include "ActionOperations/ZVMobileConfigFile.h"
#include "ActionOperations/ZVProfilesUtils.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"

std::atomic<int> LanConfigLionFlag{0};

namespace {

// True for 10.6 and false for 10.7; 11.0 is false too, because the major version must be exactly
// 10.
bool isBeforeLion() {
    return ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() <= 6;
}

ZVErrorPtr operationError(const std::string& message) {
    return ZVMakeError(ZVAddLanActionOperationErrorDomain, isBeforeLion() ? 3 : 29,
                       {{"message", message}, {"action", "AddWlanAction"}});
}

}  // namespace

void ZVAddLanActionOperation::operationStart() {
    LanConfigLionFlag = 0;
    auto lanAction = std::dynamic_pointer_cast<ZVAddLANAction>(action());
    std::shared_ptr<ZVLANProfile> profile = lanAction ? lanAction->lanProfile() : nullptr;
    // Any missing link in the chain gives false, and the method's case is ignored, so "TLS"
    // counts.
    bool tls = profile && profile->eapLAN() && profile->eapLAN()->methodLAN() &&
               ZVExtensions::lowercaseString(*profile->eapLAN()->methodLAN()) == "tls";

    std::optional<ZVPropertyList> mobileConfig =
        ZVMobileConfigBuilderLAN::mobileConfigForCloudConfig(cloudConfig(), lanAction, nullptr);
    if (!mobileConfig || profile->lans().empty()) {
        finishWithError(operationError(isBeforeLion() ? "mobile profile not available" : "mobile profile save failed"));
        return;
    }
    // A result that tests true means the write failed; stopping here leaves the old profiles and
    // password in place.
    if (ZVMobileConfigFile::write(*mobileConfig)) {
        finishWithError(operationError("mobile profile save failed"));
        return;
    }

    std::optional<ZVCredentialsEntry> entry;
    if (profile->credentialsUUIDLAN())
        entry = ZVActionsContext::sharedContext().credentialsForUUID(*profile->credentialsUUIDLAN());
    std::optional<std::string> login = entry ? entry->login : std::nullopt;

    for (const auto& lan : profile->lans()) {
        std::optional<std::string> lanName = lan ? lan->name() : std::nullopt;
        std::string name = lanName.value_or(std::string());
        ZVProfilesUtils::deleteProfilesForLAN(name,
                                              ZVMobileConfigCommon::networkPayloadDisplayName(cloudConfig(), lanName));
        // The service and login are the same for every network, so each pass repeats one search
        // and deletes at most one item.
        platform::KeychainGenericPasswordRef item;
        if (ZVKeychainUtils::findGenericPassword(ZVKeychainServiceNameFormatLAN, login, &item) ==
            platform::KeychainStatus::success)
            ZVKeychainUtils::deleteGenericPassword(item);
        // Without a common name the preference would name whichever identity comes first.
        if (tls && entry && entry->commonName && !entry->commonName->empty())
            ZVKeychainUtils::addIdentityPreferenceForCommonNameLAN(*entry->commonName, name);
    }

    // Installation follows the whole loop, so the deletions above cannot hit the new profile.
    ZVMobileConfigFile::InstallResult installed = ZVMobileConfigFile::install();
    // Called before the outcome is examined, so the failure returns below cannot skip it.
    ZVMobileConfigFile::remove();
    if (installed.outcome == ZVMobileConfigFile::Outcome::NoAuthorization) {
        finishWithError(ZVAuthorizationManager::sharedManager()->currentAuthorizationError());
        return;
    }
    ZVNSLog("Add profiles script error %@", installed.error);
    if (installed.outcome != ZVMobileConfigFile::Outcome::Installed) {
        finishWithError(operationError("adding profile failed"));
        return;
    }
    // Set before finishing, so code that reacts to the finish already sees 1.
    LanConfigLionFlag = 1;
    finishWithError(nullptr);
}
