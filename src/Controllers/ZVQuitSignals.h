#pragma once
#include <functional>
#include <thread>

// The signals that ask a process to end (SIGTERM from kill or a shut-down, SIGINT from a
// terminal's Ctrl-C, SIGHUP from a log-out) end the application the way closing its window does:
// the quit waits for the work that changes the Mac, so none is cut in the middle. A second such
// signal ends the process at once, and with it every program it started, so that nothing the
// application started goes on changing the Mac after it.
//
// The handler only writes a byte to a pipe (all it may safely do); a watcher thread reads it and
// queues `quit` for the main thread. Handlers are installed for the rest of the process; one
// object at a time.
class ZVQuitSignals {
public:
    // `quit` runs on the main thread at the first signal.
    explicit ZVQuitSignals(std::function<void()> quit);
    // Stops the watcher: a first signal after this queues nothing (the process is ending); a
    // second one still ends it at once.
    ~ZVQuitSignals();
    ZVQuitSignals(const ZVQuitSignals&) = delete;
    ZVQuitSignals& operator=(const ZVQuitSignals&) = delete;

private:
    void watch();

    std::function<void()> quit_;
    std::thread watcher_;
};
