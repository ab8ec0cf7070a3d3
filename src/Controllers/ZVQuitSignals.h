#pragma once
#include <functional>

// The signals that ask a process to end (SIGTERM from kill or a shut-down, SIGINT from a
// terminal's Ctrl-C, SIGHUP from a log-out) end the application the way closing its window does:
// the quit waits for the work that changes the Mac, so none is cut in the middle. A second such
// signal, or SIGQUIT (a terminal's Ctrl-\), ends the process at once, and with it every program
// it started, so that nothing the application started goes on changing the Mac after it.
//
// No signal handler runs: the signals are blocked in every thread and one watcher thread takes
// them with sigwaitinfo, so it may do what a handler may not (take the lock under which programs
// start, so that none starts between their end and the process's). The watcher lives until the
// process ends.
class ZVQuitSignals {
public:
    // The first call of the process entry, before any thread has started: blocks the signals in
    // the calling thread, whose mask every thread started later inherits, and gives them their
    // default action whatever the process inherited (an ignored one need not reach the watcher). A
    // thread started before it could take a signal with its default action and end the process on
    // the spot.
    static void blockInEveryThread();

    // `quit` runs on the main thread at the first TERM, INT or HUP. One object at a time.
    explicit ZVQuitSignals(std::function<void()> quit);
    // A first signal after this queues nothing (the process is ending); a second one, or SIGQUIT,
    // still ends it at once.
    ~ZVQuitSignals();
    ZVQuitSignals(const ZVQuitSignals&) = delete;
    ZVQuitSignals& operator=(const ZVQuitSignals&) = delete;
};
