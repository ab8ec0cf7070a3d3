#pragma once
#include <functional>
#include <memory>

class ZVActionOperation;

// The callback for one queued operation: the target's method to call with the finished
// operation. The target is not owned (the wizard owns the manager that holds the pair, and a
// pair that owned the wizard would keep both alive forever).
class ZVTargetActionPair {
public:
    using Action = std::function<void(const std::shared_ptr<ZVActionOperation>&)>;

    template <typename Target>
    static std::shared_ptr<ZVTargetActionPair> pairWithTarget(Target* target,
                                                               void (Target::*action)(std::shared_ptr<ZVActionOperation>)) {
        return std::make_shared<ZVTargetActionPair>(
            target, [target, action](const std::shared_ptr<ZVActionOperation>& operation) { (target->*action)(operation); });
    }

    ZVTargetActionPair(const void* target, Action action) : target_(target), action_(std::move(action)) {}

    const void* target() const { return target_; }
    const Action& action() const { return action_; }

private:
    const void* target_;
    Action action_;
};
