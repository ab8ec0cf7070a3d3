#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVAddWlanActionOperationHelper;
class ZVSSID;

// 1 once an add-Wi-Fi operation before 10.7 wrote at least one network; cleared when such an
// operation starts. Read by the result page.
extern std::atomic<int> wlanConfigFlag;

inline constexpr char ZVAddWLANProfileErrorDomain[] = "ZVAddWLANProfileErrorDomain";

// Adds the networks of a Wi-Fi profile (type 5) before 10.7, where configuration profiles do not
// exist: per SSID an EAP profile, its binding to the Wi-Fi interface, a preferred-network entry of
// the current network set and a known-network entry of the AirPort preferences, written back as
// root through ZVAddWlanActionOperationHelper; the credentials go into the keychain.
class ZVAddWlanActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
    std::optional<std::string> statusString() const override;
    double progress() const override;

    // Replaces the SSID's binding in the list filed under the lower-case Wi-Fi MAC address.
    void updateEapBindings(const ZVSSID& ssid, const std::string& profileId, ZVAddWlanActionOperationHelper& helper);
    // Places the SSID in the current set's preferred networks by priority.
    void updatePreferences(const ZVSSID& ssid, ZVAddWlanActionOperationHelper& helper);
    // Adds a known-network entry for the SSID.
    void updateAirportPreferences(const ZVSSID& ssid, ZVAddWlanActionOperationHelper& helper);

    // Posts the Wi-Fi configuration-success report (type 5) for the document at once, on the
    // calling thread. The wizard calls it on an operation it makes for this alone (never queued).
    void JsonGenerationConfigurationSuccess(const std::shared_ptr<ZVCloudConfig>& cloudConfig);

    // The SSIDs placed into a preferred-network list in this process, with their priorities, are
    // kept for the whole process; tests start without them.
    static void resetPriorityMapForTesting();
};
