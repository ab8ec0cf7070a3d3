#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// A queue that runs its operations strictly one at a time, in the order they were added. It
// starts each operation on a thread of its own (the "starting thread" a cancellation finishes
// on) and starts the next only when the previous one is finished AND its own work has ended, so
// a cancelled operation whose work goes on still holds the queue and two never run at once.
class ZVOperationQueue {
public:
    ZVOperationQueue();
    // Cancels what it holds and stops its thread; never waits for an operation's work.
    ~ZVOperationQueue();
    ZVOperationQueue(const ZVOperationQueue&) = delete;
    ZVOperationQueue& operator=(const ZVOperationQueue&) = delete;

    void addOperation(std::shared_ptr<ZVActionOperation> operation);
    // The operations waiting and the one running, until each is done.
    std::vector<std::shared_ptr<ZVActionOperation>> operations() const;
    std::size_t operationCount() const;
    void cancelAllOperations();

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
