/*
 * Carries three independent single-sign-on values, off and zero at first; the setters neither
 * check ranges nor adjust one value to another.
 */
#pragma once
#include <cstdint>

#include "Model/ZVModelObject.h"

// Single-sign-on settings of a wired profile; held in the model only.
class ZVSSOLAN : public ZVModelObject {
public:
    bool useSingleSignOnLAN() const { return useSingleSignOnLAN_; }
    void setUseSingleSignOnLAN(bool v) { useSingleSignOnLAN_ = v; }
    std::int32_t typeLAN() const { return typeLAN_; }
    void setTypeLAN(std::int32_t v) { typeLAN_ = v; }
    // Signed, so a negative delay is kept as given.
    std::int32_t maxDelayLAN() const { return maxDelayLAN_; }
    void setMaxDelayLAN(std::int32_t v) { maxDelayLAN_ = v; }

private:
    bool useSingleSignOnLAN_ = false;
    std::int32_t typeLAN_ = 0;
    std::int32_t maxDelayLAN_ = 0;
};
