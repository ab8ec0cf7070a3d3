#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Model/DeviceMatch/ZVDeviceMatchReceiver.h"
#include "Model/LanguageCustomization/ZVResourceString.h"
#include "Model/ZVModelObject.h"

class ZVDeviceMatch;

// One group of document texts (<resource>): the languages it serves, its texts and the device
// conditions under which it applies. Everything in document order.
class ZVLanguageResource : public ZVModelObject, public ZVDeviceMatchReceiver {
public:
    const std::vector<std::string>& locales() const { return locales_; }
    const std::vector<std::shared_ptr<ZVResourceString>>& strings() const { return strings_; }
    const std::vector<std::shared_ptr<ZVDeviceMatch>>& deviceMatches() const { return deviceMatches_; }

    void addLocale(std::string locale) { locales_.push_back(std::move(locale)); }
    void addResourceString(std::shared_ptr<ZVResourceString> string) { strings_.push_back(std::move(string)); }
    void addDeviceMatch(std::shared_ptr<ZVDeviceMatch> match) override { deviceMatches_.push_back(std::move(match)); }

    // True without device matches; otherwise true when at least one of them holds on this
    // computer. Every match is evaluated, even after one has held.
    bool checkMatching() const;

private:
    std::vector<std::string> locales_;
    std::vector<std::shared_ptr<ZVResourceString>> strings_;
    std::vector<std::shared_ptr<ZVDeviceMatch>> deviceMatches_;
};
