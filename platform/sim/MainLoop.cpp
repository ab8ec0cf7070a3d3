#include "platform/MainLoop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Timer {
    Clock::TimePoint due;
    Clock::Duration interval;
    std::shared_ptr<MainLoop::Task> task;
};

struct LoopState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MainLoop::Task> tasks;
    std::map<MainLoop::TimerId, Timer> timers;
    MainLoop::TimerId nextTimerId = 1;
    std::function<void()> wakeUpHook;
};

LoopState& state() {
    static LoopState* s = new LoopState;  // never destroyed: threads may post during exit
    return *s;
}

// Tells the thread waiting in runUntil, and a GUI loop through its hook, that work arrived.
void notifyWork() {
    LoopState& s = state();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        hook = s.wakeUpHook;
    }
    s.wake.notify_all();
    if (hook) hook();
}

// Fires the timers that are due now, each at most once.
void fireDueTimers() {
    LoopState& s = state();
    auto clock = Clock::current();
    const Clock::TimePoint now = clock->now();
    std::vector<MainLoop::TimerId> due;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        for (const auto& [id, timer] : s.timers)
            if (timer.due <= now) due.push_back(id);
    }
    for (MainLoop::TimerId id : due) {
        std::shared_ptr<MainLoop::Task> task;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            auto it = s.timers.find(id);
            if (it == s.timers.end()) continue;  // invalidated by an earlier task of this round
            Timer& timer = it->second;
            timer.due += timer.interval;
            if (timer.due <= now) timer.due = now + timer.interval;
            task = timer.task;
        }
        (*task)();
    }
}

std::optional<Clock::Duration> timeUntilNextTimer() {
    LoopState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.timers.empty()) return std::nullopt;
    Clock::TimePoint next = Clock::TimePoint::max();
    for (const auto& [id, timer] : s.timers) next = std::min(next, timer.due);
    Clock::Duration left = next - Clock::current()->now();
    return std::max(left, Clock::Duration::zero());
}

}  // namespace

bool MainLoop::isMainThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void MainLoop::post(Task task) {
    if (!task) return;
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        state().tasks.push_back(std::move(task));
    }
    notifyWork();
}

void MainLoop::performOnMain(Task task) {
    if (!task) return;
    if (isMainThread())
        task();
    else
        post(std::move(task));
}

void MainLoop::performOnMainAndWait(Task task) {
    if (!task) return;
    if (isMainThread()) {
        task();
        return;
    }
    // The promise lives inside the queued task: if the task is discarded without running, the
    // promise is destroyed with it and the waiting thread is released.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([task = std::move(task), done = std::move(done)] {
        task();
        done->set_value();
    });
    finished.wait();
}

MainLoop::TimerId MainLoop::scheduleRepeatingTimer(Clock::Duration interval, Task task) {
    if (interval <= Clock::Duration::zero()) interval = std::chrono::milliseconds(1);
    TimerId id;
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        id = state().nextTimerId++;
        state().timers[id] = Timer{Clock::current()->now() + interval, interval,
                                   std::make_shared<Task>(std::move(task))};
    }
    notifyWork();
    return id;
}

void MainLoop::invalidateTimer(TimerId timer) {
    std::shared_ptr<Task> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> guard(state().mutex);
    auto it = state().timers.find(timer);
    if (it == state().timers.end()) return;
    dropped = std::move(it->second.task);
    state().timers.erase(it);
}

std::optional<Clock::Duration> MainLoop::runPending() {
    LoopState& s = state();
    std::size_t queued;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        queued = s.tasks.size();
    }
    // Only what was queued before this call: a task that queues another does not keep us here.
    for (std::size_t i = 0; i < queued; ++i) {
        Task task;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (s.tasks.empty()) break;  // discarded meanwhile
            task = std::move(s.tasks.front());
            s.tasks.pop_front();
        }
        task();
    }
    fireDueTimers();
    return timeUntilNextTimer();
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, std::chrono::steady_clock::duration timeout) {
    using namespace std::chrono;
    // Conditions set by other threads without queuing anything are noticed within one slice.
    constexpr auto kSlice = milliseconds(10);
    LoopState& s = state();
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        std::optional<Clock::Duration> nextTimer = runPending();
        if (predicate()) return true;
        const auto realNow = steady_clock::now();
        if (realNow >= deadline) return false;
        const auto remaining = duration_cast<Clock::Duration>(deadline - realNow);

        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.tasks.empty()) continue;
        if (nextTimer) {
            auto clock = Clock::current();
            Clock::Duration wait = std::min(*nextTimer, remaining);
            if (clock == Clock::system()) wait = std::min<Clock::Duration>(wait, kSlice);
            clock->waitFor(s.wake, lock, wait);
        } else {
            s.wake.wait_for(lock, std::min<Clock::Duration>(remaining, kSlice));
        }
    }
}

void MainLoop::setWakeUpHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(state().mutex);
    state().wakeUpHook = std::move(hook);
}

void MainLoop::discardAll() {
    std::deque<Task> tasks;
    std::map<TimerId, Timer> timers;
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        tasks.swap(state().tasks);
        timers.swap(state().timers);
    }
    // Destroyed here, outside the lock: a discarded performOnMainAndWait releases its waiter.
}

std::size_t MainLoop::pendingTaskCount() {
    std::lock_guard<std::mutex> guard(state().mutex);
    return state().tasks.size();
}

}  // namespace platform
