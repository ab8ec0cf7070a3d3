#include "ActionOperations/ZVActionOperationsManager.h"

#include "Utils/ZVExtensions.h"
#include "platform/MainLoop.h"

ZVActionOperationsManager::ZVActionOperationsManager() : table_(std::make_shared<Table>()) {}

ZVActionOperationsManager::~ZVActionOperationsManager() {
    removeAllOperation();
}

void ZVActionOperationsManager::addOperation(std::shared_ptr<ZVActionOperation> operation,
                                             std::shared_ptr<ZVTargetActionPair> pair) {
    if (!operation) return;
    const std::string key = ZVExtensions::randomUUID();
    operation->setUserInfo(key);

    // Observe before queuing, so an operation that finishes at once is still called back.
    std::weak_ptr<Table> weakTable = table_;
    const auto observation = operation->addFinishObserver([weakTable](const std::shared_ptr<ZVActionOperation>& finished) {
        // On the finishing thread. The pair is looked up (and removed) only on the main thread,
        // so a removeAllOperation that runs before the call lands still stops it.
        platform::MainLoop::performOnMain([weakTable, finished] { deliver(weakTable, finished); });
    });
    {
        std::lock_guard<std::mutex> guard(table_->lock);
        table_->operationsTargetActionMap[key] = std::move(pair);
        table_->observations[key] = observation;
    }
    queue_.addOperation(std::move(operation));
}

void ZVActionOperationsManager::deliver(const std::weak_ptr<Table>& weakTable,
                                        const std::shared_ptr<ZVActionOperation>& operation) {
    auto table = weakTable.lock();
    if (!table) return;  // the manager is gone
    std::shared_ptr<ZVTargetActionPair> pair;
    {
        std::lock_guard<std::mutex> guard(table->lock);
        const std::string key = operation->userInfo();
        auto it = table->operationsTargetActionMap.find(key);
        if (it == table->operationsTargetActionMap.end()) return;  // called back already, or removed
        pair = std::move(it->second);
        table->operationsTargetActionMap.erase(it);
        table->observations.erase(key);
    }
    if (pair && pair->action()) pair->action()(operation);
}

void ZVActionOperationsManager::removeAllOperation() {
    std::map<std::string, ZVActionOperation::ObserverId> observations;
    {
        std::lock_guard<std::mutex> guard(table_->lock);
        observations.swap(table_->observations);
        table_->operationsTargetActionMap.clear();
    }
    for (const auto& operation : queue_.operations()) {
        auto it = observations.find(operation->userInfo());
        if (it != observations.end()) operation->removeFinishObserver(it->second);
        operation->cancel();
    }
    queue_.cancelAllOperations();
}
