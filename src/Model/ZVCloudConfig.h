#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVLanguageCustomizable.h"
#include "Model/ZVModelObject.h"

class ZVAction;
class ZVOrganization;
class ZVSubscription;
class ZVConfiguration;

// Root of the configuration document.
class ZVCloudConfig : public ZVModelObject, public ZVLanguageCustomizable {
public:
    // The "version" attribute of a root element named "zelvaneResponse".
    const std::optional<std::string>& version() const { return version_; }
    void setVersion(std::optional<std::string> v) { version_ = std::move(v); }

    const std::shared_ptr<ZVOrganization>& organization() const { return organization_; }
    void setOrganization(std::shared_ptr<ZVOrganization> v) { organization_ = std::move(v); }

    const std::shared_ptr<ZVSubscription>& subscription() const { return subscription_; }
    void setSubscription(std::shared_ptr<ZVSubscription> v) { subscription_ = std::move(v); }

    // One device configuration despite the plural name: the last "deviceConfiguration" read.
    const std::shared_ptr<ZVConfiguration>& deviceConfigurations() const { return deviceConfigurations_; }
    void setDeviceConfigurations(std::shared_ptr<ZVConfiguration> v) { deviceConfigurations_ = std::move(v); }

    // The document's actions in document order: none without a document or without a device
    // configuration.
    static const std::vector<std::shared_ptr<ZVAction>>& actionsOf(const std::shared_ptr<ZVCloudConfig>& document);

    std::shared_ptr<ZVLanguageCustomization> languageCustomization() const override { return languageCustomization_; }
    void setLanguageCustomization(std::shared_ptr<ZVLanguageCustomization> v) override {
        languageCustomization_ = std::move(v);
    }

private:
    std::optional<std::string> version_;
    std::shared_ptr<ZVOrganization> organization_;
    std::shared_ptr<ZVSubscription> subscription_;
    std::shared_ptr<ZVConfiguration> deviceConfigurations_;
    std::shared_ptr<ZVLanguageCustomization> languageCustomization_;
};
