#pragma once
#include <memory>
#include <vector>

#include "Model/ZVModelObject.h"

class ZVDeviceMatchAttribute;

// One "deviceMatch": a list of tests that must all hold.
class ZVDeviceMatch : public ZVModelObject {
public:
    const std::vector<std::shared_ptr<ZVDeviceMatchAttribute>>& attributes() const { return attributes_; }
    void addAttribute(std::shared_ptr<ZVDeviceMatchAttribute> attribute);

    // Every test is evaluated, in order, even after one failed; holds when all hold (and when
    // there are none).
    bool checkMatching() const;

private:
    std::vector<std::shared_ptr<ZVDeviceMatchAttribute>> attributes_;
};
