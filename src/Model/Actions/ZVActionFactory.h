#pragma once
#include <cstdint>
#include <memory>

class ZVAction;

// Turns an action type code into a new action of the class registered for it.
class ZVActionFactory {
public:
    ZVActionFactory() = delete;

    // A new action for the code (its `type` not yet set), or null when the code is not in the
    // table or its class name has no class behind it.
    static std::shared_ptr<ZVAction> actionWithType(int32_t type);
};
