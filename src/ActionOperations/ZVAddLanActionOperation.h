#pragma once
#include <atomic>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// The operation's error domain (the text equals the name).
inline constexpr char ZVAddLanActionOperationErrorDomain[] = "ZVAddLanActionOperationErrorDomain";
// The service of the wired 802.1X password item.
inline constexpr char ZVKeychainServiceNameFormatLAN[] = "com.apple.network.eap.user.item.default";

// 1 once an add-wired-profile operation of this process installed its profile; every such
// operation sets it to 0 when it starts. The result page reads it after the operations ended.
extern std::atomic<int> LanConfigLionFlag;

// Installs the wired 802.1X settings of an add-wired-profile action (type 25) as a configuration
// profile, after removing what earlier runs left for each wired network.
class ZVAddLanActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
};
