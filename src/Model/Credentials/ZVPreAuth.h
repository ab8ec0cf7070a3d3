#pragma once
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// The "preAuth" of an action: the request sent before enrollment.
class ZVPreAuth : public ZVModelObject {
public:
    // Held as text: pre-authentication runs only when it is exactly "true".
    const std::optional<std::string>& enable() const { return enable_; }
    void setEnable(std::optional<std::string> v) { enable_ = std::move(v); }
    bool isEnabled() const { return enable_ == "true"; }
    const std::optional<std::string>& preauthURL() const { return preauthURL_; }
    void setPreauthURL(std::optional<std::string> v) { preauthURL_ = std::move(v); }

private:
    std::optional<std::string> enable_;
    std::optional<std::string> preauthURL_;
};
