/*
 * Adds shared proxy settings to the base action; the pointer is null until setProxyConfiguration
 * is called, which a reader must allow for.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVProxyConfiguration;

// Type 13: sets proxy settings.
class ZVProxyConfigurationAction : public ZVAction {
public:
    const std::shared_ptr<ZVProxyConfiguration>& proxyConfiguration() const { return proxyConfiguration_; }
    void setProxyConfiguration(std::shared_ptr<ZVProxyConfiguration> v) { proxyConfiguration_ = std::move(v); }

private:
    std::shared_ptr<ZVProxyConfiguration> proxyConfiguration_;
};
