#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ActionOperations/BaseOperations/ZVBaseConnectOperation.h"
#include "platform/WiFi.h"

class ZVRemediationActionSSID;
class ZVWLANProfile;

// The host probed for reachability before the operation finishes (the maker's cloud host; only
// its answer for the log is used).
inline constexpr char ZVReachabilityHostName[] = "cloud.tornvale.net";

// The error domain of the connect operation from 10.7 on.
inline constexpr char ZVConnectLionErrorDomain[] = "add_wlan_lion+";

// Joins the Wi-Fi network that the document's add-Wi-Fi actions configured (10.7 and later):
// powers Wi-Fi on, from 10.12 waits for the system to join one of them by itself, otherwise scans
// for them by priority and associates with the run's credentials. When that fails it tries the
// connect action's fall-back networks. Before finishing (on the main thread) it waits up to about
// ten seconds for the reachability host, for the log only. Once cancelled (the window closed, start
// over, flush) it starts no further scan, association, address wait or probe, and ends with the
// cancellation's error rather than as a failed join.
class ZVConnectActionOperationLion : public ZVBaseConnectOperation {
public:
    using NetworkSet = std::vector<platform::WiFi::CWNetworkRef>;
    using ProfileMap = std::map<std::string, std::shared_ptr<ZVWLANProfile>>;

    void operationStart() override;
    std::optional<std::string> statusString() const override;

    // Deletes the 802.1X password item of the SSID and account; nothing for an empty account.
    void cleanCredentialsForSSID(const std::string& ssid, const std::optional<std::string>& username);
    // Up to `attempts` checks one second apart for a join by the system with a valid address;
    // the joined SSID, or nil.
    std::optional<std::string> copyConnectedAutomaticallyToInterface(platform::WiFi::CWInterface& interface,
                                                                     int attempts);
    // One reachability probe of ZVReachabilityHostName.
    bool isInternetAvail();
    // Joins one fall-back entry (open association); its SSID name into *connectedSSID on success.
    bool checkRemediationActionsWithInterface(platform::WiFi::CWInterface& interface,
                                              std::optional<std::string>* connectedSSID,
                                              const NetworkSet& foundNetworks, const std::string& foundSSID);
    static ZVErrorPtr connectionFailedErrorWithMessage(const std::string& message, bool isTLS);
    // The fall-back procedure over the connect action's remediation actions.
    void connectToConnectOnFailureSSID(const ProfileMap& profiles);
    void connectToSpecifiedConnectOnFailureSSID(const std::string& ssid, const ProfileMap& profiles);
    void findValidConnectOnFailureSSID(const std::vector<std::shared_ptr<ZVRemediationActionSSID>>& ssids);
    void handleFailureCaseOnCOFSSID(platform::WiFi::CWInterface& interface, const ProfileMap& profiles);

    // An address counts when it is set and neither self-assigned (169.254.) nor loop-back (127.).
    static bool isValidAddress(const std::optional<std::string>& address);

    std::vector<std::shared_ptr<ZVRemediationActionSSID>> remediationActionSSIDs() const;
    std::vector<std::string> validRemediationSSIDs() const;
    std::vector<NetworkSet> validRemediationSSIDsNetwork() const;

private:
    std::optional<std::string> networkName() const;
    void setNetworkName(std::optional<std::string> name);
    std::shared_ptr<platform::WiFi::CWInterface> wifiInterface() const;
    // Moves on from the current fall-back entry, or logs the failure when none is left.
    void moveOnOrFail(platform::WiFi::CWInterface& interface, const ProfileMap& profiles, const std::string& message);
    void waitForReachabilityAndFinish(ZVErrorPtr error);

    mutable std::mutex mutex_;  // guards networkName_ (the wizard reads the status text)
    std::optional<std::string> networkName_;
    std::atomic<bool> isObtainingIp_{false};
    std::vector<std::shared_ptr<ZVRemediationActionSSID>> remediationActionSSIDs_;
    std::vector<std::string> validRemediationSSIDs_;
    std::vector<NetworkSet> validRemediationSSIDsNetwork_;
    int32_t validRemediationSSIDIteration_ = 0;
    bool tls_ = false;
};
