#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// The operation's error domain (the text equals the name); every error has code 29.
inline constexpr char ZVAddWlanActionOperationLionErrorDomain[] = "ZVAddWlanActionOperationLionErrorDomain";
// The service of an SSID's 802.1X password item.
inline constexpr char ZVKeychainServiceNameFormat[] = "com.apple.network.eap.user.item.wlan.ssid.%@";

// 1 once an add-Wi-Fi-profile operation of this process installed its network settings; every such
// operation sets it to 0 when it starts. The result page reads it after the operations ended.
extern std::atomic<int> wlanConfigLionFlag;

// Carries out an add-Wi-Fi-profile action (type 5) from 10.7 on. An 802.1X profile (type 1) is
// installed as a configuration profile after what earlier runs left for its SSIDs is removed and
// the run's credentials are stored per SSID; the SSIDs then count as valid for the run. Any other
// profile type stores its pre-shared key per SSID. Both reorder the preferred networks by the
// document's SSID priorities.
class ZVAddWlanActionOperationLion : public ZVActionOperation {
public:
    std::optional<std::string> statusString() const override;
    void operationStart() override;

    // Sorts the AirPort preferences' preferred (or remembered) networks by the priorities the
    // document's Wi-Fi actions give their SSIDs; written back for an administrator only. Always
    // true; a failed write-back is put into *error.
    bool modifyPreferredNetworks(ZVErrorPtr* error);

    // Posts the configuration-success report for the document at once, on the calling thread:
    // type 25 "Configuration Succeeded LAN" when a wired profile was installed in this process
    // (read now), else type 5. The wizard calls it on an operation made for this alone.
    void JsonGenerationConfigurationSuccess(const std::shared_ptr<ZVCloudConfig>& cloudConfig);

private:
    void installEnterpriseProfile();
    void storePreSharedKeys();
};
