/*
 * Adds a shared Wi-Fi profile to the base action; wlanProfile() returns null as long as none has
 * been set, so test before use.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVWLANProfile;

// Type 5: installs a Wi-Fi profile.
class ZVAddWLANAction : public ZVAction {
public:
    const std::shared_ptr<ZVWLANProfile>& wlanProfile() const { return wlanProfile_; }
    void setWlanProfile(std::shared_ptr<ZVWLANProfile> v) { wlanProfile_ = std::move(v); }

private:
    std::shared_ptr<ZVWLANProfile> wlanProfile_;
};
