#include "Controllers/ZVQuitSignals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVStartupStandardError.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

sigset_t quitSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kQuitSignals) sigaddset(&signals, signal);
    return signals;
}

struct Watch {
    std::mutex mutex;
    std::function<void()> quit;  // empty once the object is gone
    int seen = 0;                // TERM, INT and HUP taken since the object was made
};

// Never destroyed: the watcher reads it until the process ends.
Watch& watch() {
    static Watch* shared = new Watch;
    return *shared;
}

[[noreturn]] void endAtOnce(int signal) {
    ZVStartupStandardError::tell(
        ZVStringWithFormat("ending at once on signal %d (%s), with the programs it started", signal, strsignal(signal)));
    platform::Process::endProcessAndProgramsAtOnce(
        128 + signal, [](const std::string& program) { ZVStartupStandardError::tell(ZVBackgroundThreads::cutOffLine(program)); });
}

void takeSignals() {
    const sigset_t signals = quitSignals();
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&signals, &info);
        if (signal < 0) continue;  // EINTR
        if (signal == SIGQUIT) endAtOnce(signal);
        int seen;
        std::function<void()> quit;
        {
            Watch& w = watch();
            std::lock_guard<std::mutex> guard(w.mutex);
            seen = ++w.seen;
            quit = w.quit;
        }
        if (seen > 1) endAtOnce(signal);
        // A first signal once the object is gone queues nothing: the process is ending already.
        if (quit) platform::MainLoop::post(std::move(quit));
    }
}

}  // namespace

void ZVQuitSignals::blockInEveryThread() {
    const sigset_t signals = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A process started as a shell's background job (as the demo starts it) ignores INT and QUIT;
    // whether an ignored signal still reaches sigwaitinfo is left open by POSIX (Linux queues a
    // blocked one, others may drop it when it is sent).
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal : kQuitSignals) ::sigaction(signal, &defaults, nullptr);
}

ZVQuitSignals::ZVQuitSignals(std::function<void()> quit) {
    // Before the watcher may take a signal for this object: a signal taken for an earlier one must
    // not make this object's first signal count as a second.
    {
        Watch& w = watch();
        std::lock_guard<std::mutex> guard(w.mutex);
        w.seen = 0;
        w.quit = std::move(quit);
    }
    blockInEveryThread();
    static std::once_flag once;
    std::call_once(once, [] { std::thread(takeSignals).detach(); });
}

ZVQuitSignals::~ZVQuitSignals() {
    Watch& w = watch();
    std::lock_guard<std::mutex> guard(w.mutex);
    w.quit = nullptr;
}
