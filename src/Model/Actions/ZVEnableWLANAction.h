/*
 * Carries a single switch, which reads as false until setEnable is called with true.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

// Type 4: turns Wi-Fi on.
class ZVEnableWLANAction : public ZVAction {
public:
    bool enable() const { return enable_; }
    void setEnable(bool v) { enable_ = v; }

private:
    bool enable_ = false;
};
