/*
 * Holds the settings of the join: a flag that starts as false, and an optional list of remediation
 * actions.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVRemediationAction;

// Type 12: joins the network; its remediation actions are the fall-back networks.
class ZVConnectAction : public ZVAction {
public:
    bool checkForIP() const { return checkForIP_; }
    void setCheckForIP(bool v) { checkForIP_ = v; }
    // Absent until the first entry is added.
    const std::optional<std::vector<std::shared_ptr<ZVRemediationAction>>>& remediationActions() const { return remediationActions_; }
    void setRemediationActions(std::optional<std::vector<std::shared_ptr<ZVRemediationAction>>> v) { remediationActions_ = std::move(v); }
    // The list is created before the entry is tested, so adding a null leaves a present but empty
    // list, which differs from an absent one. Stored entries are therefore never null by this
    // path.
    void addRemediationAction(std::shared_ptr<ZVRemediationAction> entry) {
        if (!remediationActions_) remediationActions_.emplace();
        if (entry) remediationActions_->push_back(std::move(entry));
    }

private:
    bool checkForIP_ = false;
    std::optional<std::vector<std::shared_ptr<ZVRemediationAction>>> remediationActions_;
};
