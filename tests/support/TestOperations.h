#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ScriptedOperation.h"  // the operation the tests script, kept here for the includes that expect it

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
