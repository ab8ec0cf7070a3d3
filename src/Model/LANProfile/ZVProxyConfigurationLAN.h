/*
 * Holds the proxy choices of a wired profile as independent values: three switches, a server with
 * its port, and a script address. The setters store what they get without comparing it with the
 * other fields, so a server can be present while its switch is off. A new object has all switches
 * off, port 0 and no texts.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// Proxy settings of a wired profile.
class ZVProxyConfigurationLAN : public ZVModelObject {
public:
    bool automaticallyDetectSettingsLAN() const { return automaticallyDetectSettingsLAN_; }
    void setAutomaticallyDetectSettingsLAN(bool v) { automaticallyDetectSettingsLAN_ = v; }
    bool useAutomaticConfigurationScriptLAN() const { return useAutomaticConfigurationScriptLAN_; }
    void setUseAutomaticConfigurationScriptLAN(bool v) { useAutomaticConfigurationScriptLAN_ = v; }
    bool useProxyServerLAN() const { return useProxyServerLAN_; }
    void setUseProxyServerLAN(bool v) { useProxyServerLAN_ = v; }
    // An absent value means no server was set, which differs from a server set to an empty text.
    const std::optional<std::string>& proxyServerLAN() const { return proxyServerLAN_; }
    void setProxyServerLAN(std::optional<std::string> v) { proxyServerLAN_ = std::move(v); }
    // Signed and not range-checked; 0 is also the initial value.
    std::int64_t proxyPortLAN() const { return proxyPortLAN_; }
    void setProxyPortLAN(std::int64_t v) { proxyPortLAN_ = v; }
    // No element of the document fills this one; it stays nil unless set in code.
    const std::optional<std::string>& automaticConfigurationScriptURLLAN() const { return automaticConfigurationScriptURLLAN_; }
    void setAutomaticConfigurationScriptURLLAN(std::optional<std::string> v) { automaticConfigurationScriptURLLAN_ = std::move(v); }

private:
    bool automaticallyDetectSettingsLAN_ = false;
    bool useAutomaticConfigurationScriptLAN_ = false;
    bool useProxyServerLAN_ = false;
    std::optional<std::string> proxyServerLAN_;
    std::int64_t proxyPortLAN_ = 0;
    std::optional<std::string> automaticConfigurationScriptURLLAN_;
};
