#pragma once
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

inline constexpr char ZVSetProxyDomain[] = "ZVSetProxyDomain";

// Type 13: writes the action's proxy settings into the system's network preferences for every
// Wi-Fi service, with the run's administrator authorization, and applies them at once.
class ZVProxyConfigurationActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
};
