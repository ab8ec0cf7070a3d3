/*
 * Carries the time server and two 64-bit numbers for the clock check; it only stores them and
 * checks no ranges.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

// Type 27: checks clock synchronisation.
class ZVTimeCheckAction : public ZVAction {
public:
    const std::optional<std::string>& timeServerURL() const { return timeServerURL_; }
    void setTimeServerURL(std::optional<std::string> v) { timeServerURL_ = std::move(v); }
    int64_t ntpOffet() const { return ntpOffet_; }
    void setNtpOffet(int64_t v) { ntpOffet_ = v; }
    int64_t timeOut() const { return timeOut_; }
    void setTimeOut(int64_t v) { timeOut_ = v; }

private:
    // Absent until set, whereas the two numbers below read as 0 when unset.
    std::optional<std::string> timeServerURL_;
    int64_t ntpOffet_ = 0;
    int64_t timeOut_ = 0;
};
