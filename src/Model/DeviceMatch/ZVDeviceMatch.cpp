/*
 * Collects attribute tests and joins their results with a logical and; null attributes are dropped
 * on adding, so checkMatching() can dereference each entry.
 */
#include "Model/DeviceMatch/ZVDeviceMatch.h"

#include "Model/DeviceMatch/ZVDeviceMatchAttribute.h"

void ZVDeviceMatch::addAttribute(std::shared_ptr<ZVDeviceMatchAttribute> attribute) {
    if (attribute) attributes_.push_back(std::move(attribute));
}

bool ZVDeviceMatch::checkMatching() const {
    bool all = true;
    for (const auto& attribute : attributes_)
        if (!attribute->checkMatching()) all = false;
    return all;
}
