#include "ActionOperations/ZVProxyConfigurationActionOperation.h"

#include <cstdio>

#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "ActionOperations/ZVSCPreferencesSteps.h"
#include "platform/SystemConfiguration.h"

namespace SC = platform::SystemConfiguration;
using nlohmann::ordered_json;

namespace {

// Written into a service's proxies dictionary; every other entry stays as it was. Without a
// proxy server only its enable flag changes, so a server set earlier stays (disabled).
void applyProxySettings(const ZVProxyConfiguration& proxy, ordered_json& proxies) {
    proxies[SC::kSCPropNetProxiesHTTPEnable] = proxy.useProxyServer() ? 1 : 0;
    if (proxy.useProxyServer()) {
        if (proxy.proxyServer()) proxies[SC::kSCPropNetProxiesHTTPProxy] = *proxy.proxyServer();
        proxies[SC::kSCPropNetProxiesHTTPPort] = proxy.proxyPort();
    }
    proxies[SC::kSCPropNetProxiesProxyAutoDiscoveryEnable] = proxy.automaticallyDetectSettings() ? 1 : 0;
    const auto& url = proxy.automaticConfigurationScriptURL();
    const bool autoConfig = proxy.useAutomaticConfigurationScript() && url && !url->empty();
    proxies[SC::kSCPropNetProxiesProxyAutoConfigEnable] = autoConfig;
    if (autoConfig) proxies[SC::kSCPropNetProxiesProxyAutoConfigURLString] = *url;
}

}  // namespace

void ZVProxyConfigurationActionOperation::operationStart() {
    auto action = std::dynamic_pointer_cast<ZVProxyConfigurationAction>(this->action());
    // An action without settings writes the settings of an empty one: everything off.
    std::shared_ptr<ZVProxyConfiguration> proxy = action ? action->proxyConfiguration() : nullptr;
    if (!proxy) proxy = std::make_shared<ZVProxyConfiguration>();

    // Without an authorization (the user refused) the session is opened anyway; its commit then
    // fails and the operation reports it.
    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    auto prefs = SC::SCPreferences::createWithAuthorization("Tornvale Helper", authorization);

    ordered_json services = prefs->getValue(SC::kSCPrefNetworkServices).value_or(ordered_json::object());
    if (!services.is_object()) services = ordered_json::object();
    ordered_json updated = services;
    for (const auto& [serviceID, service] : services.items()) {
        if (!service.is_object() || !ZVExtensions::isValidForProxyInstallDictionary(service)) continue;
        ordered_json proxies = service.contains(SC::kSCEntNetProxies) && service[SC::kSCEntNetProxies].is_object()
                                   ? service[SC::kSCEntNetProxies]
                                   : ordered_json::object();
        applyProxySettings(*proxy, proxies);
        ordered_json serviceCopy = service;
        serviceCopy[SC::kSCEntNetProxies] = proxies;
        updated[serviceID] = serviceCopy;
    }

    // Each step runs even when an earlier one failed; any failure gives the one error.
    bool failed = false;
    if (!prefs->setValue(SC::kSCPrefNetworkServices, updated)) {
        ZVSCPreferencesSteps::printLastError();
        failed = true;
    }
    if (!ZVSCPreferencesSteps::commitAndApply(*prefs)) failed = true;

    ZVErrorPtr error;
    if (failed)
        error = ZVMakeError(ZVSetProxyDomain, ZVUtils::isRunningLionOrGreater() ? 29 : 3,
                            {{"message", "proxy configuration failed"}, {"action", "ProxyConfigurationAction"}});
    finishWithError(error);
}
