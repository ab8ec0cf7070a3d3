#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

// The clock every sleep, poll, timeout and timer of the app goes through. The process has one
// current clock (the system's steady clock unless replaced), so tests can put a virtual clock in
// its place and a 25-second poll runs in milliseconds.
//
// It measures elapsed time only; dates shown to people or sent to peers come from the calendar.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Blocks the calling thread for `duration` of this clock's time.
    virtual void sleepFor(Duration duration) = 0;
    // Blocks on `condition` (whose mutex `lock` holds) until it is notified or `duration` of
    // this clock's time has passed. Returns std::cv_status::timeout when the time ran out.
    // Spurious wake-ups are possible, as with the standard condition variable.
    virtual std::cv_status waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                                   Duration duration) = 0;

    // The process's current clock; never null.
    static std::shared_ptr<Clock> current();
    // Replaces the current clock; nullptr restores the system clock.
    static void setCurrent(std::shared_ptr<Clock> clock);
    // The real clock (std::chrono::steady_clock).
    static std::shared_ptr<Clock> system();

    // Shorthands for the current clock.
    static TimePoint currentTime() { return current()->now(); }
    static void sleep(Duration duration) { current()->sleepFor(duration); }
};

}  // namespace platform
