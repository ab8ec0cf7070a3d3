/*
 * Keeps time as an atomic tick count that starts at zero and grows only through advance, which
 * ignores zero and negative durations. sleepFor moves it at once, and waitFor moves it only when a
 * real millisecond passes without a wake-up: an undisturbed 10-second wait costs about 1 ms and
 * adds 10 seconds.
 */
#include "VirtualClock.h"

#include <chrono>
#include <thread>

VirtualClock::TimePoint VirtualClock::now() const {
    // Starts from a fixed point so no test depends on when it ran.
    return TimePoint(Duration(elapsed_.load()));
}

void VirtualClock::sleepFor(Duration duration) {
    if (duration <= Duration::zero()) return;
    slept_ += duration.count();
    advance(duration);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(hookMutex_);
        // Copied so that it runs without the lock; a hook can then replace or remove itself
        // through setSleepHook without a deadlock.
        hook = sleepHook_;
    }
    if (hook) hook();
    std::this_thread::yield();
}

void VirtualClock::setSleepHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(hookMutex_);
    sleepHook_ = std::move(hook);
}

std::cv_status VirtualClock::waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                                     Duration duration) {
    if (condition.wait_for(lock, std::chrono::milliseconds(1)) == std::cv_status::no_timeout)
        return std::cv_status::no_timeout;
    advance(duration);
    return std::cv_status::timeout;
}

void VirtualClock::advance(Duration duration) {
    if (duration > Duration::zero()) elapsed_ += duration.count();
}

ScopedVirtualClock::ScopedVirtualClock() : clock_(std::make_shared<VirtualClock>()) {
    platform::Clock::setCurrent(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() {
    platform::Clock::setCurrent(nullptr);
}
