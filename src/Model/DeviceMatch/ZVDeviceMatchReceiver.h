#pragma once
#include <memory>

class ZVDeviceMatch;

// A model object that restricts itself to computers by device matches: an action, or a language
// resource. The "deviceMatch" reader stores into any object of this kind.
class ZVDeviceMatchReceiver {
public:
    virtual ~ZVDeviceMatchReceiver() = default;
    virtual void addDeviceMatch(std::shared_ptr<ZVDeviceMatch> deviceMatch) = 0;
};
