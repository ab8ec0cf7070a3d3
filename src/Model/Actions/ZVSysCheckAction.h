#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVSysCheck;

// Type 21: checks the system (antivirus); one system check per "offline" element.
class ZVSysCheckAction : public ZVAction {
public:
    // Absent until the first entry is added.
    const std::optional<std::vector<std::shared_ptr<ZVSysCheck>>>& sysChecks() const { return sysChecks_; }
    void setSysChecks(std::optional<std::vector<std::shared_ptr<ZVSysCheck>>> v) { sysChecks_ = std::move(v); }
    void addSysChecks(std::shared_ptr<ZVSysCheck> entry) {
        if (!sysChecks_) sysChecks_.emplace();
        if (entry) sysChecks_->push_back(std::move(entry));
    }

private:
    std::optional<std::vector<std::shared_ptr<ZVSysCheck>>> sysChecks_;
};
