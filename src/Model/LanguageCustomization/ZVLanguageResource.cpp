#include "Model/LanguageCustomization/ZVLanguageResource.h"

#include "Model/DeviceMatch/ZVDeviceMatch.h"

bool ZVLanguageResource::checkMatching() const {
    if (deviceMatches_.empty()) return true;
    bool matched = false;
    for (const auto& match : deviceMatches_)
        if (match && match->checkMatching()) matched = true;  // no short cut: every match is evaluated
    return matched;
}
