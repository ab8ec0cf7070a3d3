#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/ZVOperationQueue.h"
#include "ActionOperations/ZVTargetActionPair.h"

// Runs operations one at a time and calls each one's target back, once, on the main thread,
// when it has finished. Used from the main thread only.
class ZVActionOperationsManager {
public:
    ZVActionOperationsManager();
    // Stops observing and cancels everything it holds; calls no one back.
    ~ZVActionOperationsManager();
    ZVActionOperationsManager(const ZVActionOperationsManager&) = delete;
    ZVActionOperationsManager& operator=(const ZVActionOperationsManager&) = delete;

    // Queues `operation`; when it finishes, `target->action(operation)` runs on the main thread.
    template <typename Target>
    void addOperation(std::shared_ptr<ZVActionOperation> operation, Target* target,
                      void (Target::*action)(std::shared_ptr<ZVActionOperation>)) {
        addOperation(std::move(operation), ZVTargetActionPair::pairWithTarget(target, action));
    }
    // The same with a plain callback (which must not own the manager's owner).
    void addOperation(std::shared_ptr<ZVActionOperation> operation, ZVTargetActionPair::Action callback) {
        addOperation(std::move(operation), std::make_shared<ZVTargetActionPair>(nullptr, std::move(callback)));
    }
    void addOperation(std::shared_ptr<ZVActionOperation> operation, std::shared_ptr<ZVTargetActionPair> pair);

    // Cancels every queued or running operation; none of them is called back, not even one
    // whose callback was already on its way to the main thread. A cancelled running operation
    // keeps the queue until its own work has ended; operations added afterwards then run.
    void removeAllOperation();

    // Operations queued or running (the tests and a headless driver wait on this).
    std::size_t operationCount() const { return queue_.operationCount(); }

private:
    struct Table {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<ZVTargetActionPair>> operationsTargetActionMap;
        std::map<std::string, ZVActionOperation::ObserverId> observations;
    };
    static void deliver(const std::weak_ptr<Table>& table, const std::shared_ptr<ZVActionOperation>& operation);

    // Shared with callbacks in flight, which find it gone once the manager is destroyed.
    std::shared_ptr<Table> table_;
    ZVOperationQueue queue_;
};
