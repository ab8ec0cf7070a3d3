/*
 * Converts proxy settings to and from a JSON object. Both directions use the same key constants,
 * so what dictionaryRepresentation() returns can be passed to the constructor to get equal
 * settings. Reading goes field by field, so one unusable value does not stop the others from being
 * taken over.
 */
#include "Model/WLANProfile/ZVProxyConfiguration.h"

namespace {

const char* const kAutomaticallyDetectSettingsKey = "automaticallyDetectSettings";
const char* const kUseAutomaticConfigurationScriptKey = "useAutomaticConfigurationScript";
const char* const kUseProxyServerKey = "useProxyServer";
const char* const kProxyServerKey = "proxyServer";
const char* const kProxyPortKey = "proxyPort";
const char* const kAutomaticConfigurationScriptURLKey = "automaticConfigurationScriptURL";

// A boolean number: a JSON boolean, or any number (non-zero is YES).
void readBool(const nlohmann::json& dictionary, const char* key, bool& field) {
    auto it = dictionary.find(key);
    if (it == dictionary.end()) return;
    if (it->is_boolean()) field = it->get<bool>();
    else if (it->is_number()) field = it->get<double>() != 0;
}

void readString(const nlohmann::json& dictionary, const char* key, std::optional<std::string>& field) {
    auto it = dictionary.find(key);
    if (it != dictionary.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace

ZVProxyConfiguration::ZVProxyConfiguration(const nlohmann::json& dictionary) {
    // Null, an array or a plain value leaves every field at its default.
    if (!dictionary.is_object()) return;
    readBool(dictionary, kAutomaticallyDetectSettingsKey, automaticallyDetectSettings_);
    readBool(dictionary, kUseAutomaticConfigurationScriptKey, useAutomaticConfigurationScript_);
    readBool(dictionary, kUseProxyServerKey, useProxyServer_);
    readString(dictionary, kProxyServerKey, proxyServer_);
    auto port = dictionary.find(kProxyPortKey);
    // Only integers count: 8080.0 or "8080" leaves the port at 0. The range is not checked, so
    // 70000 is stored as it is.
    if (port != dictionary.end() && port->is_number_integer()) proxyPort_ = port->get<std::int64_t>();
    readString(dictionary, kAutomaticConfigurationScriptURLKey, automaticConfigurationScriptURL_);
}

nlohmann::json ZVProxyConfiguration::dictionaryRepresentation() const {
    nlohmann::json dictionary = nlohmann::json::object();
    dictionary[kAutomaticallyDetectSettingsKey] = automaticallyDetectSettings_;
    dictionary[kUseAutomaticConfigurationScriptKey] = useAutomaticConfigurationScript_;
    dictionary[kUseProxyServerKey] = useProxyServer_;
    if (proxyServer_) dictionary[kProxyServerKey] = *proxyServer_;
    // Written even when 0, so an unset port and a port of 0 look alike.
    dictionary[kProxyPortKey] = proxyPort_;
    if (automaticConfigurationScriptURL_)
        dictionary[kAutomaticConfigurationScriptURLKey] = *automaticConfigurationScriptURL_;
    return dictionary;
}
