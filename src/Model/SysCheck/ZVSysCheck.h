#pragma once
#include <memory>

#include "Model/ZVModelObject.h"

class ZVCheck;

// One "offline" system check of a system-check action.
class ZVSysCheck : public ZVModelObject {
public:
    bool enable() const { return enable_; }
    void setEnable(bool v) { enable_ = v; }
    // Nil when the element has no "check".
    const std::shared_ptr<ZVCheck>& check() const { return check_; }
    void setCheck(std::shared_ptr<ZVCheck> v) { check_ = std::move(v); }

private:
    bool enable_ = false;
    std::shared_ptr<ZVCheck> check_;
};
