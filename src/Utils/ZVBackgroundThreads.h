#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"

// Every thread the application starts for work of its own (an operation's work, a troubleshooting
// command, a revert, a download) starts here and is counted until its work and everything the
// work captured are gone. Quitting lets that work end first: a revert or a write-back of the
// system's network files cut off by the end of the process leaves the Mac half changed, and a
// thread still running while the process's static objects (the logger among them) are destroyed
// can crash it on its way out.
class ZVBackgroundThreads {
public:
    ZVBackgroundThreads() = delete;

    // How long quitting waits for them, after the reports: long enough for any step that changes
    // the machine (a script, a keychain write, one HTTP exchange); operations are cancelled first,
    // so polls and retries stop at their next check.
    static platform::Clock::Duration quitLimit();
    // Tests quit with a shorter limit; nullopt restores the usual one.
    static void setQuitLimitForTesting(std::optional<platform::Clock::Duration> limit);

    // Runs `work` on a new thread, counted until `work` has returned and been destroyed. When no
    // thread can be started, throws as std::thread does and counts nothing.
    static void start(std::function<void()> work);
    // Tests: the next start fails as std::thread fails when the system has no thread left.
    static void failNextStartForTesting();
    // How many started works have not ended yet.
    static std::size_t running();
    // Main thread: runs `done` on the main thread once no work runs any more, or once `limit` of
    // the current clock has passed, whichever comes first; at once (inline) when none runs. The
    // main loop must keep running meanwhile.
    static void whenAllEnded(platform::Clock::Duration limit, std::function<void()> done);

    // Once the quit's wait is over (main thread): when work still runs, it is cut off where it
    // is, so that nothing of it changes the Mac after the process has ended: the temporary folder
    // is closed (ZVExtensions::closeTempFolder), the programs it runs are ended and no program
    // starts any more (platform::Process::endRunningPrograms), each named in the log and on the
    // standard error the application was started with (ZVStartupStandardError). True when work
    // was still running: the quit did not end cleanly.
    static bool endWorkLeftRunning();
    // How a program of the work cut off is named, wherever the process ends it.
    static std::string cutOffLine(const std::string& program);

    // Called by the process entry on the thread of its main loop, just before the loop: from then
    // on, when the process ends through exit() (a library ending it as its display goes away, or
    // the end of main) while work still runs, that work is cut off as at the end of the quit's
    // wait (endWorkLeftRunning), the temporary folder is removed and the process ends at once with
    // EXIT_FAILURE, before any static object the work uses is destroyed; when no work runs, the
    // temporary folder is removed, no program starts any more and the exit goes on. An exit()
    // from that thread does this before anything else; one from another thread, in an exit
    // handler registered here.
    static void endWorkAtExit();

    // The last call of the process entry, before anything of it is destroyed: joins the threads
    // whose work has ended. When work still runs (it outlived quitLimit), ends what programs it
    // still runs and the process at once, with `status` or, when that is 0, EXIT_FAILURE, without
    // destroying what that work still uses.
    static void endProcessIfStillRunning(int status);
};
