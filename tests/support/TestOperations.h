#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// A one-way gate: threads wait until a test opens it.
class TestGate {
public:
    void open();
    void wait();
    bool isOpen() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Counts operations whose work is running at once; the most ever seen must stay 1 in a queue.
class ConcurrencyProbe {
public:
    void enter();
    void leave();
    int maxAtOnce() const { return max_.load(); }

private:
    std::atomic<int> now_{0};
    std::atomic<int> max_{0};
};

// An operation whose work a test writes: `work` runs on the operation's own thread and decides
// when (and how often) to call finishWithError. started()/workEnded() tell how far it got.
class ScriptedOperation : public ZVActionOperation {
public:
    using Work = std::function<void(ScriptedOperation&)>;
    explicit ScriptedOperation(Work work, ConcurrencyProbe* probe = nullptr) : work_(std::move(work)), probe_(probe) {}

    void operationStart() override;
    bool started() const { return started_.load(); }
    bool workEnded() const { return workEnded_.load(); }

private:
    Work work_;
    ConcurrencyProbe* probe_;
    std::atomic<bool> started_{false};
    std::atomic<bool> workEnded_{false};
};
