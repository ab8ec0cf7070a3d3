#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Clock.h"

namespace platform {

// The main thread's queue. Work that must happen on the main thread (the wizard, the operation
// manager's callbacks, status notifications, keychain imports) is handed over here from any
// thread and runs in the order it was handed over.
//
// Something must run the queue: a GUI event loop (through the wake-up hook and runPending), or
// a headless driver and the tests through runUntil. The main thread is the process's initial
// thread.
class MainLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    MainLoop() = delete;

    static bool isMainThread();

    // Queues `task` for the main thread; never runs it inline, even on the main thread.
    static void post(Task task);
    // On the main thread runs `task` at once; from any other thread queues it.
    static void performOnMain(Task task);
    // Runs `task` on the main thread and returns once it has run (inline on the main thread).
    // Returns without running it if the queue is discarded first. The calling thread must hold
    // no lock the main thread may need.
    static void performOnMainAndWait(Task task);

    // A timer that runs `task` on the main thread every `interval` of the current Clock, first
    // after one interval. Fires missed while the loop was busy are skipped, not caught up.
    static TimerId scheduleRepeatingTimer(Clock::Duration interval, Task task);
    // Stops a timer; it never fires after this returns on the main thread. Unknown ids are ignored.
    static void invalidateTimer(TimerId timer);

    // Runs queued tasks and due timers on the calling (main) thread until `predicate` holds or
    // `timeout` of real time has passed. Returns the predicate's last answer. The timeout is
    // real time on purpose: it is a safety net for headless runs, not program logic.
    static bool runUntil(const std::function<bool()>& predicate,
                         std::chrono::steady_clock::duration timeout);
    // Runs every task queued so far and every due timer, once, without waiting. Returns how
    // long until the next timer is due (nullopt when there is none): a GUI loop arms its own
    // timer with it.
    static std::optional<Clock::Duration> runPending();

    // A GUI event loop installs this to be told (from any thread) that runPending has work:
    // a task was queued or a timer was scheduled. It must not run the work itself, only get the
    // main thread to call runPending. An empty hook removes it.
    static void setWakeUpHook(std::function<void()> hook);

    // Drops every queued task and timer (tests between cases, the end of a headless run).
    static void discardAll();
    static std::size_t pendingTaskCount();
};

}  // namespace platform
