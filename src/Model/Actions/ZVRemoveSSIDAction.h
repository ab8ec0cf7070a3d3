/*
 * Carries the name of the network to remove and a numeric removal type.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

// Type 16: removes a Wi-Fi network.
class ZVRemoveSSIDAction : public ZVAction {
public:
    const std::optional<std::string>& ssidName() const { return ssidName_; }
    void setSsidName(std::optional<std::string> v) { ssidName_ = std::move(v); }
    int32_t removeActionType() const { return removeActionType_; }
    void setRemoveActionType(int32_t v) { removeActionType_ = v; }

private:
    // Absent means that no name was set, which stays distinct from an empty name.
    std::optional<std::string> ssidName_;
    int32_t removeActionType_ = 0;
};
