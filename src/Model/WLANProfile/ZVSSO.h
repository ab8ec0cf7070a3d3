#pragma once
#include <cstdint>

#include "Model/ZVModelObject.h"

// Single-sign-on settings of a Wi-Fi profile; held in the model only.
class ZVSSO : public ZVModelObject {
public:
    bool useSingleSignOn() const { return useSingleSignOn_; }
    void setUseSingleSignOn(bool v) { useSingleSignOn_ = v; }
    std::int32_t type() const { return type_; }
    void setType(std::int32_t v) { type_ = v; }
    std::int32_t maxDelay() const { return maxDelay_; }
    void setMaxDelay(std::int32_t v) { maxDelay_ = v; }

private:
    bool useSingleSignOn_ = false;
    std::int32_t type_ = 0;
    std::int32_t maxDelay_ = 0;
};
