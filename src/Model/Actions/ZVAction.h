#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/DeviceMatch/ZVDeviceMatchReceiver.h"
#include "Model/ZVLanguageCustomizable.h"
#include "Model/ZVModelObject.h"

class ZVDeviceMatch;
class ZVPreAuth;

// Base of the action kinds, one class per action type code (see ZVActionFactory).
class ZVAction : public ZVModelObject, public ZVLanguageCustomizable, public ZVDeviceMatchReceiver {
public:
    ZVAction();

    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }

    // What the wizard does when the action's operation fails: 0 stop, 1 ask, 2 go on.
    int32_t failAction() const { return failAction_; }
    void setFailAction(int32_t v) { failAction_ = v; }

    const std::vector<std::shared_ptr<ZVDeviceMatch>>& deviceMatches() const { return deviceMatches_; }
    void addDeviceMatch(std::shared_ptr<ZVDeviceMatch> deviceMatch) override;

    const std::optional<std::string>& minimumVersion() const { return minimumVersion_; }
    void setMinimumVersion(std::optional<std::string> v) { minimumVersion_ = std::move(v); }

    // A random UUID made with the action: keys its own texts; differs on every run.
    const std::string& identifier() const { return identifier_; }

    const std::shared_ptr<ZVPreAuth>& preAuth() const { return preAuth_; }
    void setPreAuth(std::shared_ptr<ZVPreAuth> v) { preAuth_ = std::move(v); }

    std::shared_ptr<ZVLanguageCustomization> languageCustomization() const override { return languageCustomization_; }
    void setLanguageCustomization(std::shared_ptr<ZVLanguageCustomization> v) override {
        languageCustomization_ = std::move(v);
    }

    // Whether the action applies to this computer: without device matches always; otherwise when
    // at least one match holds (every match is evaluated).
    bool checkMatching() const;

private:
    int32_t type_ = 0;
    int32_t failAction_ = 0;
    std::vector<std::shared_ptr<ZVDeviceMatch>> deviceMatches_;
    std::optional<std::string> minimumVersion_;
    std::string identifier_;
    std::shared_ptr<ZVPreAuth> preAuth_;
    std::shared_ptr<ZVLanguageCustomization> languageCustomization_;
};
