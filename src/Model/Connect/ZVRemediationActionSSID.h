#pragma once
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// One fall-back network: the name exactly as the element's text, nil for an empty element.
class ZVRemediationActionSSID : public ZVModelObject {
public:
    const std::optional<std::string>& ssid() const { return ssid_; }
    void setSsid(std::optional<std::string> v) { ssid_ = std::move(v); }

private:
    std::optional<std::string> ssid_;
};
