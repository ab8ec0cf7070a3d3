#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Clock.h"

// A clock whose time passes only when someone sleeps or waits on it: sleepFor returns at once
// after moving the time forward, so a poll with long sleeps runs in a moment. A main-loop wait
// gives other threads a real millisecond to post before the time jumps to the next timer.
class VirtualClock final : public platform::Clock {
public:
    TimePoint now() const override;
    void sleepFor(Duration duration) override;
    std::cv_status waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                           Duration duration) override;

    void advance(Duration duration);
    // Runs on the sleeping thread each time a sleepFor has moved the time on, so a test can act at
    // a given point of a poll (cancel an operation while it waits, say). The hook must not sleep
    // on this clock. An empty hook removes it.
    void setSleepHook(std::function<void()> hook);
    // Total time slept through sleepFor by every thread.
    Duration totalSlept() const { return Duration(slept_.load()); }

private:
    std::atomic<Duration::rep> elapsed_{0};
    std::atomic<Duration::rep> slept_{0};
    std::mutex hookMutex_;
    std::function<void()> sleepHook_;
};

// Makes a VirtualClock the current clock for one scope and restores the system clock after.
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock() { return *clock_; }

private:
    std::shared_ptr<VirtualClock> clock_;
};
