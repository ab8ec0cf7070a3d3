/*
 * Adds a shared wired profile to the base action; lanProfile() returns null as long as none has
 * been set, so test before use.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVLANProfile;

// Type 25: installs a wired 802.1X profile.
class ZVAddLANAction : public ZVAction {
public:
    const std::shared_ptr<ZVLANProfile>& lanProfile() const { return lanProfile_; }
    void setLanProfile(std::shared_ptr<ZVLANProfile> v) { lanProfile_ = std::move(v); }

private:
    std::shared_ptr<ZVLANProfile> lanProfile_;
};
