/*
 * Blocks waiting threads on a condition variable and tracks a peak count with atomics alone.
 */
#include "TestOperations.h"

void TestGate::open() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

void TestGate::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
}

bool TestGate::isOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

void ConcurrencyProbe::enter() {
    int running = ++now_;
    int seen = max_.load();
    // A failed exchange reloads seen, so a thread that counted 2 stops once another has stored 3.
    while (running > seen && !max_.compare_exchange_weak(seen, running)) {
    }
}

void ConcurrencyProbe::leave() {
    --now_;
}
