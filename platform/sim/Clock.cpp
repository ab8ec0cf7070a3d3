/*
 * Supplies the process-wide clock, which can be swapped for another. Clock::current hands out the
 * clock set by setCurrent, or the shared steady system clock when none is set. One mutex guards
 * the slot.
 */
#include "platform/Clock.h"

#include <thread>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(Duration duration) override {
        if (duration > Duration::zero()) std::this_thread::sleep_for(duration);
    }
    std::cv_status waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                           Duration duration) override {
        // Returns at once without releasing the lock, so the caller must still test its condition.
        if (duration <= Duration::zero()) return std::cv_status::timeout;
        return condition.wait_for(lock, duration);
    }
};

std::mutex gClockMutex;
std::shared_ptr<Clock>& currentSlot() {
    static std::shared_ptr<Clock> slot;
    return slot;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<Clock> Clock::current() {
    std::lock_guard<std::mutex> guard(gClockMutex);
    auto& slot = currentSlot();
    return slot ? slot : system();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> guard(gClockMutex);
    // A null clock brings back the system clock.
    currentSlot() = std::move(clock);
}

}  // namespace platform
