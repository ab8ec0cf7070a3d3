/*
 * Carries the shared installation details, which are null until set.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVInstallSotwareInfo;

// Type 11: installs software. Its fail rule starts as 2 (go on).
class ZVInstallSoftwareAction : public ZVAction {
public:
    // Runs after the base has set the rule to 0, so 2 is only a default: a later setFailAction
    // call still replaces it.
    ZVInstallSoftwareAction() { setFailAction(2); }

    const std::shared_ptr<ZVInstallSotwareInfo>& installationInfo() const { return installationInfo_; }
    void setInstallationInfo(std::shared_ptr<ZVInstallSotwareInfo> v) { installationInfo_ = std::move(v); }

private:
    std::shared_ptr<ZVInstallSotwareInfo> installationInfo_;
};
