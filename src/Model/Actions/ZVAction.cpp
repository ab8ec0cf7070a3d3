/*
 * Gives each action its random identifier and decides from its device matches whether it applies.
 */
#include "Model/Actions/ZVAction.h"

#include "Model/DeviceMatch/ZVDeviceMatch.h"
#include "Utils/ZVExtensions.h"

ZVAction::ZVAction() : identifier_(ZVExtensions::randomUUID()) {}

void ZVAction::addDeviceMatch(std::shared_ptr<ZVDeviceMatch> deviceMatch) {
    // A null is dropped because checkMatching dereferences every entry without a test.
    if (deviceMatch) deviceMatches_.push_back(std::move(deviceMatch));
}

bool ZVAction::checkMatching() const {
    if (deviceMatches_.empty()) return true;
    bool applies = false;
    for (const auto& match : deviceMatches_)
        if (match->checkMatching()) applies = true;  // no early exit: every match is evaluated
    return applies;
}
