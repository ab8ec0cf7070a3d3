#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVRemediationActionSSID;

// One list of fall-back networks that the connect operation tries when joining fails.
class ZVRemediationAction : public ZVModelObject {
public:
    // Held in the model; no operation reads it.
    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t v) { type_ = v; }
    // The networks, in document order.
    const std::vector<std::shared_ptr<ZVRemediationActionSSID>>& ssids() const { return ssids_; }
    void setSsids(std::vector<std::shared_ptr<ZVRemediationActionSSID>> v) { ssids_ = std::move(v); }
    void addSSID(std::shared_ptr<ZVRemediationActionSSID> ssid) { ssids_.push_back(std::move(ssid)); }

private:
    std::uint64_t type_ = 0;
    std::vector<std::shared_ptr<ZVRemediationActionSSID>> ssids_;
};
