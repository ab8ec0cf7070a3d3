#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

#include <nlohmann/json.hpp>

// Proxy settings of a proxy action or of a Wi-Fi profile.
class ZVProxyConfiguration : public ZVModelObject {
public:
    ZVProxyConfiguration() = default;
    // From the dictionary form (keys as dictionaryRepresentation writes them). Keys that are
    // absent or hold a value of another kind leave the field at its initial value.
    explicit ZVProxyConfiguration(const nlohmann::json& dictionary);

    bool automaticallyDetectSettings() const { return automaticallyDetectSettings_; }
    void setAutomaticallyDetectSettings(bool v) { automaticallyDetectSettings_ = v; }
    bool useAutomaticConfigurationScript() const { return useAutomaticConfigurationScript_; }
    void setUseAutomaticConfigurationScript(bool v) { useAutomaticConfigurationScript_ = v; }
    bool useProxyServer() const { return useProxyServer_; }
    void setUseProxyServer(bool v) { useProxyServer_ = v; }
    const std::optional<std::string>& proxyServer() const { return proxyServer_; }
    void setProxyServer(std::optional<std::string> v) { proxyServer_ = std::move(v); }
    std::int64_t proxyPort() const { return proxyPort_; }
    void setProxyPort(std::int64_t v) { proxyPort_ = v; }
    // No element of the document fills this one; it stays nil unless set in code.
    const std::optional<std::string>& automaticConfigurationScriptURL() const { return automaticConfigurationScriptURL_; }
    void setAutomaticConfigurationScriptURL(std::optional<std::string> v) { automaticConfigurationScriptURL_ = std::move(v); }

    // The dictionary form: "automaticallyDetectSettings", "useAutomaticConfigurationScript",
    // "useProxyServer" (booleans), "proxyServer", "proxyPort" (integer) and
    // "automaticConfigurationScriptURL"; nil values are left out.
    nlohmann::json dictionaryRepresentation() const;

private:
    bool automaticallyDetectSettings_ = false;
    bool useAutomaticConfigurationScript_ = false;
    bool useProxyServer_ = false;
    std::optional<std::string> proxyServer_;
    std::int64_t proxyPort_ = 0;
    std::optional<std::string> automaticConfigurationScriptURL_;
};
