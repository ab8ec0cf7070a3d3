#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// One Wi-Fi network of a profile.
class ZVSSID : public ZVModelObject {
public:
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    std::int32_t priority() const { return priority_; }
    void setPriority(std::int32_t v) { priority_ = v; }
    bool nonBroadcast() const { return nonBroadcast_; }
    void setNonBroadcast(bool v) { nonBroadcast_ = v; }
    std::int32_t connectionType() const { return connectionType_; }
    void setConnectionType(std::int32_t v) { connectionType_ = v; }
    // 0 means join automatically.
    std::int32_t connectionMode() const { return connectionMode_; }
    void setConnectionMode(std::int32_t v) { connectionMode_ = v; }
    std::int32_t securityType() const { return securityType_; }
    void setSecurityType(std::int32_t v) { securityType_ = v; }
    std::int32_t encryptionType() const { return encryptionType_; }
    void setEncryptionType(std::int32_t v) { encryptionType_ = v; }

    // The system's name for securityType: "WPA2 Enterprise", "WPA Enterprise", "Open"; nil for
    // any other value.
    std::optional<std::string> securityTypeString() const;

    // The text an SSID shows in a log line: "<ZVSSID: address>  name  - priority". The network
    // name is no secret; nothing else of the object is shown.
    std::string description() const;

private:
    std::optional<std::string> name_;
    std::int32_t priority_ = 0;
    bool nonBroadcast_ = false;
    std::int32_t connectionType_ = 0;
    std::int32_t connectionMode_ = 0;
    std::int32_t securityType_ = 0;
    std::int32_t encryptionType_ = 0;
};
