#pragma once
#include <memory>
#include <optional>

#include "Utils/ZVPropertyList.h"

class ZVCloudConfig;
class ZVAddLANAction;

// The wired twin of ZVMobileConfigBuilder: one "FirstActiveEthernet" payload per wired network.
// Class operations only.
class ZVMobileConfigBuilderLAN {
public:
    ZVMobileConfigBuilderLAN() = delete;

    // The wired profile dictionary, or nil when the run-time context holds no credentials entry
    // (or an empty one) for the wired profile, or the action carries no wired profile.
    static std::optional<ZVPropertyList> mobileConfigForCloudConfig(const std::shared_ptr<ZVCloudConfig>& cloudConfig,
                                                                    const std::shared_ptr<ZVAddLANAction>& action,
                                                                    const ZVPropertyList* certificateDict);
};
