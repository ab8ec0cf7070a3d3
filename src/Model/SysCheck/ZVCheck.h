#pragma once
#include <cstdint>
#include <memory>

#include "Model/ZVModelObject.h"

class ZVAntivirus;
class ZVRemediationActionSysCheck;

// The antivirus check of a system check, and what the user is offered when it fails.
class ZVCheck : public ZVModelObject {
public:
    std::int32_t type() const { return type_; }
    void setType(std::int32_t v) { type_ = v; }
    bool allowSkipping() const { return allowSkipping_; }
    void setAllowSkipping(bool v) { allowSkipping_ = v; }
    // Nil when the check lists no "Antiviruses"; the check then passes.
    const std::shared_ptr<ZVAntivirus>& antivirus() const { return antivirus_; }
    void setAntivirus(std::shared_ptr<ZVAntivirus> v) { antivirus_ = std::move(v); }
    const std::shared_ptr<ZVRemediationActionSysCheck>& remediationAction() const { return remediationAction_; }
    void setRemediationAction(std::shared_ptr<ZVRemediationActionSysCheck> v) { remediationAction_ = std::move(v); }

private:
    std::int32_t type_ = 0;
    bool allowSkipping_ = false;
    std::shared_ptr<ZVAntivirus> antivirus_;
    std::shared_ptr<ZVRemediationActionSysCheck> remediationAction_;
};
