/*
 * Joins one of the document's Wi-Fi networks and falls back to the connect action's remediation
 * networks when that fails. operationStart waits for an automatic join where the system supports
 * it, then scans the candidates by priority and associates with the first one found. The fall-back
 * methods share two parallel lists of found names and networks and one index into them, which only
 * moves forward while they call each other. The result so far lives in the context's connected
 * SSID. Each long loop checks for cancellation, and a normal finish first passes through the
 * reachability probe on a background thread.
 */
#include "ActionOperations/LionOperations/ZVConnectActionOperationLion.h"

#include <algorithm>
#include <chrono>

#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Localization/ZVTextFormat.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVHandOverValues.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Reachability.h"

namespace WiFi = platform::WiFi;
namespace Reach = platform::Reachability;

namespace {

constexpr long kAddWlanActionType = 5;
constexpr long kCredentialsActionType = 23;
constexpr uint64_t kPreSharedKeyCredentialsType = 3;
constexpr int kAutomaticJoinAttempts = 20;
constexpr int kMaxReconnectAttempts = 3;
constexpr int kAddressPolls = 20;
constexpr int kFurtherReachabilityProbes = 10;

void sleepOneSecond() {
    platform::Clock::sleep(std::chrono::seconds(1));
}

// Gives an empty string if the profile, its EAP part or its method is missing; callers compare it
// with method names, so a missing method matches none of them.
std::string lowercaseMethod(const std::shared_ptr<ZVWLANProfile>& profile) {
    if (!profile || !profile->eap() || !profile->eap()->method()) return {};
    return ZVExtensions::lowercaseString(*profile->eap()->method());
}

bool isTLSProfile(const std::shared_ptr<ZVWLANProfile>& profile) {
    return lowercaseMethod(profile) == "tls";
}

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// CoreWLAN's error as the operation carries it: its domain and code unchanged.
ZVErrorPtr errorFromCWError(const std::optional<WiFi::CWError>& error) {
    // No CoreWLAN error gives a null pointer, so a caller that dereferences the result must have
    // tested for an error first.
    if (!error) return nullptr;
    std::map<std::string, std::string> userInfo;
    if (!error->description.empty()) userInfo["message"] = error->description;
    return ZVMakeError(error->domain, error->code, std::move(userInfo));
}

std::string describeNetworks(const ZVConnectActionOperationLion::NetworkSet& networks) {
    std::string text = "{(";
    for (size_t i = 0; i < networks.size(); ++i) {
        if (i) text += ", ";
        text += ZVStringWithFormat("<CWNetwork: ssid=%@, bssid=%@>", networks[i]->ssid, networks[i]->bssid);
    }
    return text + ")}";
}

// What one run joins: the applying add-Wi-Fi actions' SSIDs by priority and their profiles.
struct WorkingData {
    std::vector<std::shared_ptr<ZVSSID>> candidates;
    ZVConnectActionOperationLion::ProfileMap profiles;
    std::vector<std::shared_ptr<ZVCredentialsAction>> credentialsActions;
    std::vector<std::shared_ptr<ZVAddWLANAction>> allWlanActions;
    bool tls = false;
};

// Gathers everything a run needs in one pass over the document's actions. Credentials actions and
// add-Wi-Fi actions may come in any order, since credentials are looked up by UUID only later.
WorkingData workingData(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    WorkingData data;
    std::shared_ptr<ZVConfiguration> configuration = cloudConfig ? cloudConfig->deviceConfigurations() : nullptr;
    if (!configuration) return data;
    for (const auto& action : configuration->actions()) {
        if (!action) continue;
        if (action->type() == kCredentialsActionType) {
            if (auto credentials = std::dynamic_pointer_cast<ZVCredentialsAction>(action))
                data.credentialsActions.push_back(credentials);
            continue;
        }
        if (action->type() != kAddWlanActionType) continue;
        auto wlan = std::dynamic_pointer_cast<ZVAddWLANAction>(action);
        if (!wlan) continue;
        // Taken before the matching test: the clean-up after a fruitless scan also covers the
        // actions that do not apply to this machine.
        data.allWlanActions.push_back(wlan);
        if (!wlan->checkMatching() || !wlan->wlanProfile()) continue;
        for (const auto& ssid : wlan->wlanProfile()->ssids()) {
            // A network without a name cannot be scanned for: a scan without a name finds every
            // network in range, and the run's credentials would go to whichever came first.
            if (!ssid || !nonEmpty(ssid->name())) continue;
            data.candidates.push_back(ssid);
            // If two profiles name the same SSID, both stay candidates but the later profile is
            // the one used for the name. Each candidate has an entry here, which operationStart
            // relies on when it calls at().
            data.profiles[*ssid->name()] = wlan->wlanProfile();
        }
    }
    // Higher priorities come first, and equal ones keep the document's order: A with 1, B with 5
    // and C with 1 are scanned as B, A, C.
    std::stable_sort(data.candidates.begin(), data.candidates.end(),
                     [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
    for (const auto& [name, profile] : data.profiles)
        if (isTLSProfile(profile)) data.tls = true;
    return data;
}

// Finds the document's description of the credentials, which is used for their type. The login,
// password and identity themselves come from the context through entryForProfile.
std::shared_ptr<ZVCredentials> credentialsWithUUID(const WorkingData& data, const std::optional<std::string>& uuid) {
    if (!uuid) return nullptr;
    for (const auto& action : data.credentialsActions) {
        if (!action->credentials()) continue;
        for (const auto& credentials : *action->credentials())
            if (credentials && credentials->uuid() == uuid) return credentials;
    }
    return nullptr;
}

std::optional<ZVCredentialsEntry> entryForProfile(const std::shared_ptr<ZVWLANProfile>& profile) {
    if (!profile || !profile->credentialsUUID()) return std::nullopt;
    return ZVActionsContext::sharedContext().credentialsForUUID(*profile->credentialsUUID());
}

}  // namespace

// ---- accessors ----

std::vector<std::shared_ptr<ZVRemediationActionSSID>> ZVConnectActionOperationLion::remediationActionSSIDs() const {
    return remediationActionSSIDs_;
}
std::vector<std::string> ZVConnectActionOperationLion::validRemediationSSIDs() const {
    return validRemediationSSIDs_;
}
std::vector<ZVConnectActionOperationLion::NetworkSet> ZVConnectActionOperationLion::validRemediationSSIDsNetwork()
    const {
    return validRemediationSSIDsNetwork_;
}
std::optional<std::string> ZVConnectActionOperationLion::networkName() const {
    // The name is copied while the lock is held, so the status text can be asked for on one thread
    // while the join sets the name on another.
    std::lock_guard<std::mutex> guard(mutex_);
    return networkName_;
}
void ZVConnectActionOperationLion::setNetworkName(std::optional<std::string> name) {
    std::lock_guard<std::mutex> guard(mutex_);
    networkName_ = std::move(name);
}

std::shared_ptr<WiFi::CWInterface> ZVConnectActionOperationLion::wifiInterface() const {
    return WiFi::CWInterface::interfaceWithName(ZVUtils::wirelessInterfaceName());
}

bool ZVConnectActionOperationLion::isValidAddress(const std::optional<std::string>& address) {
    return nonEmpty(address) && address->rfind("169.254.", 0) != 0 && address->rfind("127.", 0) != 0;
}

ZVErrorPtr ZVConnectActionOperationLion::connectionFailedErrorWithMessage(const std::string& message, bool) {
    // The message text selects the code: exactly "timed out" gives 1202, any other wording 1203.
    // Changing a message can therefore change the code.
    return ZVMakeError(ZVConnectLionErrorDomain, message == "timed out" ? 1202 : 1203, {{"message", message}});
}

// The latest stage wins: waiting for an address comes before the name of the network being joined,
// and that before the general text. Callers fire the status change after they set the state read
// here.
std::optional<std::string> ZVConnectActionOperationLion::statusString() const {
    if (isObtainingIp_.load()) return ZVBundleStrings::localizedString("ObtainingIpAddressMessage");
    auto& texts = ZVLanguageResourceManager::sharedManager();
    if (std::optional<std::string> name = networkName()) {
        std::optional<std::string> format = texts.textForID("IDS_AUTHENTICATINGTO");
        if (!format) return std::nullopt;
        // The text may come from the document: only its one placeholder is filled.
        return ZVTextFormat::fillingObjectPlaceholder(*format, *name);
    }
    return texts.textForID("IDS_CONNECTING");
}

// ---- main flow ----

void ZVConnectActionOperationLion::cleanCredentialsForSSID(const std::string& ssid,
                                                           const std::optional<std::string>& username) {
    // Without an account a search would take any account's item of the service.
    if (!nonEmpty(username)) return;
    // The service name comes from the format the add-Wi-Fi operation stores under; with another
    // format its items would not be found.
    platform::KeychainGenericPasswordRef item;
    if (ZVKeychainUtils::findGenericPassword(ZVStringWithFormat(ZVKeychainServiceNameFormat, ssid), username, &item) ==
        platform::KeychainStatus::success)
        ZVKeychainUtils::deleteGenericPassword(item);
}

// Polls once a second until the interface is associated and has a usable address, so 20 attempts
// wait about 20 seconds. It reports whichever network the system joined, and the caller has to
// check that it is one of the candidates. A cancelled wait gives nothing, just like one that ran
// out.
std::optional<std::string> ZVConnectActionOperationLion::copyConnectedAutomaticallyToInterface(
    WiFi::CWInterface& interface, int attempts) {
    for (long attempt = 0; attempt < attempts && !isCancelled(); ++attempt) {
        std::optional<std::string> ssid = interface.ssid();
        // Both names are needed before the address is looked at, because an address alone does not
        // tell that the interface is associated.
        if (nonEmpty(interface.bssid()) && nonEmpty(ssid)) {
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Associated to network: %@", *ssid);
            std::optional<std::string> address = ZVUtils::wirelessInerfaceIpAddress();
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Current IP address %@", address.value_or(""));
            if (isValidAddress(address)) {
                ZVUtils::TVLLOG(MyTNLogLevelInfo, "Got valid address, end waiting...");
                ZVUtils::TVLLOG(MyTNLogLevelInfo, "Connected automatically to network: %@", *ssid);
                return ssid;
            }
        }
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Waiting automatic connection: N%ld", attempt);
        sleepOneSecond();
    }
    return std::nullopt;
}

void ZVConnectActionOperationLion::operationStart() {
    auto& context = ZVActionsContext::sharedContext();
    // Cleared first so that a failed or cancelled run does not leave the network of an earlier one
    // behind.
    context.setConnectedSSID(std::nullopt);
    const WorkingData data = workingData(cloudConfig());
    tls_ = data.tls;

    ZVErrorPtr error;
    std::shared_ptr<WiFi::CWInterface> interface;
    // The lambda lets each early return lead to the same ending below, where cancellation, the
    // fall-back networks and the reachability wait are handled once. A return with error unset
    // means success or cancellation.
    [&] {
        if (data.candidates.empty()) {
            error = connectionFailedErrorWithMessage("No ssids available", tls_);
            return;
        }
        interface = wifiInterface();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Wireless interface name %@", ZVUtils::wirelessInterfaceName().value_or(""));
        if (!interface) {
            error = connectionFailedErrorWithMessage("Failed to power interface on", tls_);
            return;
        }
        if (!interface->powerOn()) {
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Enabling Wi-Fi");
            std::optional<WiFi::CWError> powerError;
            // Both the result and the error object have to be good before the scan starts; either
            // one failing ends the join.
            if (!interface->setPower(true, &powerError) || powerError) {
                error = connectionFailedErrorWithMessage("Failed to power interface on", tls_);
                return;
            }
        }

        if (ZVUtils::isRunningSierraOrGreater()) {
            if (std::optional<std::string> joined = copyConnectedAutomaticallyToInterface(*interface,
                                                                                          kAutomaticJoinAttempts)) {
                // A join to a network outside the document does not count: the code falls through,
                // leaves that network and scans for the candidates.
                for (const auto& candidate : data.candidates) {
                    if (candidate->name() == joined) {
                        context.setConnectedSSID(joined);
                        return;
                    }
                }
            }
        }

        // Cancelled: the interface stays as it is and nothing more is scanned or joined.
        if (isCancelled()) return;
        // Comes after the automatic join has been given its time; done earlier, it would break the
        // very connection that wait is looking for.
        interface->disassociate();
        // From 10.9 on up to 12 rounds over all candidates are made, before that 2. A major
        // version above 10 is tested on its own because its minor number may be below 9.
        const int passes = ZVUtils::osMinorVersion() >= 9 || ZVUtils::osMajorVersion() > 10 ? 12 : 2;
        NetworkSet found;
        std::shared_ptr<ZVSSID> foundCandidate;
        for (long pass = 0; pass < passes && found.empty(); ++pass) {
            ZVUtils::TVLLOG(MyTNLogLevelDebug, "Attempt N %ld", pass);
            // The list is sorted, so the first hit is the candidate with the highest priority that
            // answered in this round. One missed by a scan gets another chance only if no other
            // candidate was found either.
            for (const auto& candidate : data.candidates) {
                if (isCancelled()) break;
                const std::string& name = *candidate->name();
                ZVUtils::TVLLOG(MyTNLogLevelInfo, "Scanning for network with SSID : %@", name);
                std::optional<WiFi::CWError> scanError;
                // An error for one name does not end the round; it is logged and the next
                // candidate is tried.
                NetworkSet networks = interface->scanForNetworksWithName(name, &scanError);
                if (!networks.empty()) {
                    found = std::move(networks);
                    foundCandidate = candidate;
                    break;
                }
                if (scanError)
                    ZVUtils::TVLLOG(MyTNLogLevelError, "Scan errora: %@", errorFromCWError(scanError));
                else
                    ZVUtils::TVLLOG(MyTNLogLevelWarning, "No networks found for SSID: %@", name);
            }
            if (isCancelled()) break;
            sleepOneSecond();
            ZVUtils::TVLLOG(MyTNLogLevelDebug, "Wake for another attempt");
        }
        // A scan left out by the cancellation found nothing missing: nothing is cleaned up or joined.
        if (isCancelled()) return;

        if (found.empty()) {
            if (!ZVUtils::isRunningSierraOrGreater()) {
                // Each profile's first SSID is cleaned up here, with the login of that profile's
                // own credentials. Profiles without a login are left alone by
                // cleanCredentialsForSSID.
                for (const auto& wlan : data.allWlanActions) {
                    const auto& profile = wlan->wlanProfile();
                    if (!profile || profile->ssids().empty() || !profile->ssids().front()) continue;
                    std::optional<ZVCredentialsEntry> entry = entryForProfile(profile);
                    cleanCredentialsForSSID(profile->ssids().front()->name().value_or(""),
                                            entry ? entry->login : std::nullopt);
                }
            }
            error = connectionFailedErrorWithMessage("No network found", tls_);
            return;
        }

        // The scan can return several access points of one name; the first is joined.
        const WiFi::CWNetworkRef network = found.front();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Found configured networks attempting to connect to:");
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "%@", describeNetworks(found));
        // The name must be set before the status change is fired, or the listeners would read the
        // general connecting text again.
        setNetworkName(network->ssid);
        fireStatusStringDidChange();

        // The lookup uses the candidate's name, which workingData put into the map, so at() cannot
        // throw here.
        std::shared_ptr<ZVWLANProfile> profile = data.profiles.at(*foundCandidate->name());
        const bool tls = isTLSProfile(profile);
        std::shared_ptr<ZVCredentials> credentials = credentialsWithUUID(data, profile->credentialsUUID());
        std::optional<ZVCredentialsEntry> entry = entryForProfile(profile);
        std::optional<std::string> login = entry ? entry->login : std::nullopt;
        std::optional<std::string> pass = entry ? entry->pass : std::nullopt;
        // The handed-over key fills in for a missing password only; an empty password in the entry
        // is kept.
        if (!pass) pass = ZVHandOverValues::configuredPSK();
        platform::KeychainIdentityRef identity = entry ? entry->identity : nullptr;

        std::optional<WiFi::CWError> associationError;
        bool associated = false;
        // The credentials type is tested before the EAP method, so pre-shared-key credentials lead
        // to a plain join even if the profile has an EAP part. Credentials that are not found in
        // the document lead to one of the enterprise joins.
        if (credentials && credentials->type() == kPreSharedKeyCredentialsType) {
            associated = interface->associateToNetwork(network, pass, &associationError);
        } else if (tls) {
            if (ZVUtils::isRunningSierraOrGreater() && ZVUtils::runningOSVersionString() != "10.13")
                ZVKeychainUtils::removeIdentityPreferenceForSSID(network->ssid);
            // TLS proves itself with the identity alone, so login and password are left out; the
            // other EAP methods do the reverse.
            associated = interface->associateToEnterpriseNetwork(network, identity, std::nullopt, std::nullopt,
                                                                 &associationError);
        } else {
            associated = interface->associateToEnterpriseNetwork(network, nullptr, login, pass, &associationError);
        }
        if (associationError)
            ZVUtils::TVLLOG(MyTNLogLevelError, "Network connection failed %d,  error %@", associated ? 1 : 0,
                            errorFromCWError(associationError));
        // The return value decides. An error object that comes with a successful association is
        // logged above but does not undo it.
        if (associated) {
            context.setConnectedSSID(network->ssid);
            return;
        }
        // The stored password for this SSID and login is removed after a refused join, so that it
        // is not used again.
        cleanCredentialsForSSID(network->ssid, login);
        connectToConnectOnFailureSSID(data.profiles);
        // A refusal without an error object is still a failure.
        error = associationError ? errorFromCWError(associationError)
                                 : ZVMakeError(WiFi::kCWErrorDomain, WiFi::kCWUnknownErr, {});
    }();

    // A cancelled join tries no fall-back network and probes nothing; it ends as cancelled, since
    // what the cancellation cut short is no failed join.
    if (error && !isCancelled()) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Failed to connect: %@", error);
        connectToConnectOnFailureSSID(data.profiles);
    }
    if (isCancelled()) {
        finishWithError(cancellationError());
        return;
    }
    // The error goes along unchanged; the probe delays the finish but does not turn a successful
    // join into a failure.
    waitForReachabilityAndFinish(error);
}

// ---- reachability ----

bool ZVConnectActionOperationLion::isInternetAvail() {
    const std::string host = ZVReachabilityHostName;
    // Without a host name there is nothing to ask for, so the answer is no before a target is
    // created.
    if (host.empty()) return false;
    Reach::SCNetworkReachabilityRef target = Reach::SCNetworkReachabilityCreateWithName(host);
    Reach::SCNetworkReachabilityFlags flags = 0;
    const bool read = Reach::SCNetworkReachabilityGetFlags(target, &flags);
    // Reachable is not enough: a host that needs a connection to be set up first also has that
    // flag. Both flags set gives false, reachable alone gives true, and a failed read gives false.
    return read && (flags & Reach::kSCNetworkReachabilityFlagsReachable) &&
           !(flags & Reach::kSCNetworkReachabilityFlagsConnectionRequired);
}

// Returns at once and finishes the operation later from another thread, so callers must not finish
// it themselves afterwards.
void ZVConnectActionOperationLion::waitForReachabilityAndFinish(ZVErrorPtr error) {
    // The shared pointer keeps the operation alive until the thread and the posted closure are
    // done with it.
    auto self = std::static_pointer_cast<ZVConnectActionOperationLion>(shared_from_this());
    ZVBackgroundThreads::start([self, error] {
        // Once cancelled it probes no more: the answer is only for the log.
        auto probe = [&self] { return !self->isCancelled() && self->isInternetAvail(); };
        bool reachable = probe();
        // Together with the probe above this makes at most 11, with a second before each further
        // one. It stops at the first success.
        for (int probes = 0; !reachable && probes < kFurtherReachabilityProbes && !self->isCancelled(); ++probes) {
            sleepOneSecond();
            reachable = probe();
        }
        if (self->isCancelled()) {
            self->finishWithError(cancellationError());
            return;
        }
        if (reachable)
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Device Connected to Internet");
        else
            ZVUtils::TVLLOG(MyTNLogLevelWarning, "Device not connected to Internet");
        platform::MainLoop::post(
            [self, error] { self->finishWithError(self->isCancelled() ? cancellationError() : error); });
    });
}

// ---- the fall-back networks ----

void ZVConnectActionOperationLion::findValidConnectOnFailureSSID(
    const std::vector<std::shared_ptr<ZVRemediationActionSSID>>& ssids) {
    std::shared_ptr<WiFi::CWInterface> interface = wifiInterface();
    if (!interface) return;
    for (const auto& entry : ssids) {
        if (isCancelled()) return;
        // A nil or empty name would scan for every network in range.
        if (!entry || !nonEmpty(entry->ssid())) continue;
        std::optional<WiFi::CWError> scanError;
        NetworkSet networks = interface->scanForNetworksWithName(*entry->ssid(), &scanError);
        if (!scanError && !networks.empty()) {
            // The two lists are filled together: index i must mean the same network in both, as
            // the joins read them with one index.
            validRemediationSSIDs_.push_back(*entry->ssid());
            validRemediationSSIDsNetwork_.push_back(std::move(networks));
        } else if (scanError) {
            ZVExtensions::logError(*errorFromCWError(scanError));
        }
    }
}

// Tries one fall-back network without a password. *connectedSSID is written only on success and
// may be null; an empty scan result counts as a failed join and not as an error.
bool ZVConnectActionOperationLion::checkRemediationActionsWithInterface(WiFi::CWInterface& interface,
                                                                        std::optional<std::string>* connectedSSID,
                                                                        const NetworkSet& foundNetworks,
                                                                        const std::string& foundSSID) {
    if (foundNetworks.empty()) return false;
    std::optional<WiFi::CWError> error;
    const bool associated = interface.associateToNetwork(foundNetworks.front(), std::nullopt, &error);
    if (associated && connectedSSID) *connectedSSID = foundSSID;
    if (error) ZVExtensions::logError(*errorFromCWError(error));
    return associated;
}

void ZVConnectActionOperationLion::connectToConnectOnFailureSSID(const ProfileMap& profiles) {
    std::shared_ptr<WiFi::CWInterface> interface = wifiInterface();
    auto action = std::dynamic_pointer_cast<ZVConnectAction>(this->action());
    if (!interface || !action) return;
    if (action->remediationActions()) {
        for (const auto& remediation : *action->remediationActions()) {
            if (!remediation) continue;
            // Replaced with each action, so afterwards the member holds the SSIDs of the last one,
            // while the found networks of all actions stay collected.
            remediationActionSSIDs_ = remediation->ssids();
            findValidConnectOnFailureSSID(remediationActionSSIDs_);
        }
    }

    const int32_t count = static_cast<int32_t>(validRemediationSSIDs_.size());
    // The index is a member because the methods called from here go on from the same position.
    // Once a network has been joined this loop returns and leaves any further moves to them; going
    // on here as well would leave the joined network again.
    for (validRemediationSSIDIteration_ = 0; validRemediationSSIDIteration_ < count && !isCancelled();
         ++validRemediationSSIDIteration_) {
        std::optional<std::string> joined;
        const size_t at = static_cast<size_t>(validRemediationSSIDIteration_);
        if (checkRemediationActionsWithInterface(*interface, &joined, validRemediationSSIDsNetwork_[at],
                                                 validRemediationSSIDs_[at])) {
            connectToSpecifiedConnectOnFailureSSID(joined.value_or(validRemediationSSIDs_[at]), profiles);
            return;
        }
    }
}

// Checks a fall-back network that has just been joined: first its address, if the action asks for
// that, then for EAP profiles whether the network was configured in this run. A network that fails
// a check is handed to moveOnOrFail.
void ZVConnectActionOperationLion::connectToSpecifiedConnectOnFailureSSID(const std::string& ssid,
                                                                          const ProfileMap& profiles) {
    std::shared_ptr<WiFi::CWInterface> interface = wifiInterface();
    auto action = std::dynamic_pointer_cast<ZVConnectAction>(this->action());
    if (!interface || !action) return;
    auto found = profiles.find(ssid);
    std::shared_ptr<ZVWLANProfile> profile = found == profiles.end() ? nullptr : found->second;
    auto& context = ZVActionsContext::sharedContext();
    context.setConnectedSSID(ssid);

    // Stays true when the action asks for no address check, so the network is accepted without
    // one.
    bool goodAddress = true;
    if (action->checkForIP()) {
        isObtainingIp_ = true;
        fireStatusStringDidChange();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Max reconnect attempts %d", kMaxReconnectAttempts);
        goodAddress = false;
        // Three attempts of up to 20 polls a second apart give about a minute in all. The first
        // valid address ends both loops.
        for (int attempt = 0; attempt < kMaxReconnectAttempts && !goodAddress && !isCancelled(); ++attempt) {
            // Switching Wi-Fi off and on makes the interface start over before a TLS network's
            // second and third attempts; the first has just been joined and is left to finish.
            // Errors are ignored, since the polls below show whether it helped.
            if (isTLSProfile(profile) && attempt > 0) {
                std::optional<WiFi::CWError> ignored;
                interface->setPower(false, &ignored);
                interface->setPower(true, &ignored);
                sleepOneSecond();
            }
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Starting attempt N %d", attempt);
            for (int poll = 0; poll < kAddressPolls && !isCancelled(); ++poll) {
                std::optional<std::string> address = ZVUtils::wirelessInerfaceIpAddress();
                ZVUtils::TVLLOG(MyTNLogLevelInfo, "Current IP address %@", address.value_or(""));
                if (isValidAddress(address)) {
                    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Got valid address, end waiting...");
                    goodAddress = true;
                    break;
                }
                sleepOneSecond();
            }
        }
    }

    if (!goodAddress) {
        moveOnOrFail(*interface, profiles, "Bad ip assigned");
        return;
    }
    const std::string method = lowercaseMethod(profile);
    // Other networks are accepted as they are: one without a profile, or with a pre-shared key,
    // has none of these methods and keeps the connected SSID set above.
    if (method != "tls" && method != "ttls" && method != "peap") return;

    bool valid = false;
    // The list is filled when an enterprise profile has been installed. Without a list, or with
    // the name missing from it, the network is refused.
    if (auto validSsids = context.validSsids()) {
        for (const auto& entry : *validSsids) {
            const std::string name = entry ? entry->name().value_or("") : std::string();
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Valid ssid name %@", name);
            const bool same = name == ssid;
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Compared with %@: %d", ssid, same ? 1 : 0);
            if (same) {
                valid = true;
                break;
            }
        }
    }
    if (valid) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Success, connected");
        context.setConnectedSSID(ssid);
        return;
    }
    // Taken back before moving on, so that a refused network is not reported as connected if no
    // further one can be joined.
    context.setConnectedSSID(std::nullopt);
    moveOnOrFail(*interface, profiles, "wrong ssid");
}

void ZVConnectActionOperationLion::moveOnOrFail(WiFi::CWInterface& interface, const ProfileMap& profiles,
                                                const std::string& message) {
    // An address wait ended by the cancellation is no failed one: no further network is tried
    // and no failure is logged.
    if (isCancelled()) return;
    // Stops at the last entry. With three networks found, index 1 gives 2 against 3 and goes on,
    // while index 2 gives 3 against 3 and ends with the logged error.
    if (validRemediationSSIDIteration_ + 1 >= static_cast<int32_t>(validRemediationSSIDs_.size())) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Could not connect to connectOnFailure SSID: %@",
                        connectionFailedErrorWithMessage(message, tls_));
        return;
    }
    handleFailureCaseOnCOFSSID(interface, profiles);
}

// Tries the networks behind the current one until a join succeeds, then has that one checked. The
// check can lead back here through moveOnOrFail; since the index grows on each round, the calls
// are bounded by the number of networks found.
void ZVConnectActionOperationLion::handleFailureCaseOnCOFSSID(WiFi::CWInterface& interface,
                                                              const ProfileMap& profiles) {
    const int32_t count = static_cast<int32_t>(validRemediationSSIDs_.size());
    // The index is raised before its use because the current network has already failed.
    // Cancellation is tested first, which leaves the index where it was.
    while (!isCancelled() && ++validRemediationSSIDIteration_ < count) {
        std::optional<std::string> joined;
        const size_t at = static_cast<size_t>(validRemediationSSIDIteration_);
        if (checkRemediationActionsWithInterface(interface, &joined, validRemediationSSIDsNetwork_[at],
                                                 validRemediationSSIDs_[at])) {
            connectToSpecifiedConnectOnFailureSSID(joined.value_or(validRemediationSSIDs_[at]), profiles);
            return;
        }
    }
}
