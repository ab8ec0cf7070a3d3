#include "Utils/ZVBackgroundThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVStartupStandardError.h"
#include "Utils/ZVUtils.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"

namespace {

struct Started {
    std::thread thread;
    bool ended = false;  // its work has returned and been destroyed; the thread is on its way out
};

struct Waiter {
    std::function<void()> done;
    std::optional<platform::MainLoop::TimerId> deadline;
};

struct Registry {
    std::mutex mutex;
    std::list<Started> threads;
    std::size_t running = 0;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

void joinAtExit();

// Never destroyed: a thread may end while the process's static objects are being destroyed.
Registry& registry() {
    static Registry* shared = [] {
        auto* made = new Registry;
        std::atexit(joinAtExit);
        return made;
    }();
    return *shared;
}

// Takes the threads whose work has ended out of the registry; the caller joins them.
std::list<Started> takeEnded(Registry& r) {
    std::list<Started> ended;
    for (auto it = r.threads.begin(); it != r.threads.end();) {
        auto next = std::next(it);
        if (it->ended) ended.splice(ended.end(), r.threads, it);
        it = next;
    }
    return ended;
}

void join(std::list<Started>& ended) {
    for (Started& started : ended)
        if (started.thread.joinable()) started.thread.join();
}

// However the process ends: a thread whose work has ended is on its way out and is joined; one
// still working (the process ends without waiting for it) is let go.
void joinAtExit() {
    Registry& r = registry();
    std::list<Started> ended;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        ended = takeEnded(r);
        for (Started& started : r.threads)
            if (started.thread.joinable()) started.thread.detach();
    }
    join(ended);
}

void endWait(const std::shared_ptr<Waiter>& waiter) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        auto it = std::find(r.waiters.begin(), r.waiters.end(), waiter);
        if (it == r.waiters.end()) return;  // ended already
        r.waiters.erase(it);
    }
    if (waiter->deadline) platform::MainLoop::invalidateTimer(*waiter->deadline);
    std::function<void()> done = std::move(waiter->done);
    if (done) done();
}

// On the main thread: ends every wait when no work runs any more.
void checkWaiters() {
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        if (r.running != 0) return;
        waiters = r.waiters;
    }
    for (const auto& waiter : waiters) endWait(waiter);
}

std::mutex gQuitLimitMutex;
std::optional<platform::Clock::Duration> gQuitLimitForTesting;
std::atomic<bool> gFailNextStart{false};

// How long the programs of work cut off at the quit get to end on SIGTERM before SIGKILL.
constexpr std::chrono::seconds kProgramsGrace{3};

// Cuts off the work still running: nothing more is written into the temporary folder (which the
// quit removes), the programs it runs are ended and no program starts any more (see
// platform::Process::endRunningPrograms). Each program is named in the log and, as the log goes
// with the temporary folder, on the standard error the application was started with.
void cutOffWorkLeftRunning(const char* why) {
    const std::size_t stillRunning = ZVBackgroundThreads::running();
    ZVUtils::TVLLOG(MyTNLogLevelWarning, "%s while %ld threads still run; their work is cut off", why,
                    static_cast<long>(stillRunning));
    ZVExtensions::closeTempFolder();
    for (const std::string& program : platform::Process::endRunningPrograms(kProgramsGrace)) {
        const std::string line = ZVBackgroundThreads::cutOffLine(program);
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "%@", line);
        ZVStartupStandardError::tell(line);
    }
}

// However the process ends through exit() once installed (ZVBackgroundThreads::endWorkAtExit).
void cutOffWorkAtExit();

// exit() destroys the thread-local objects of the thread that calls it before anything else:
// before any static object that the work still running uses, and before any exit handler. Armed
// in the thread that runs the main loop, where a library's exit() comes from.
struct CutOffFirstAtExit {
    bool armed = false;
    ~CutOffFirstAtExit() {
        if (armed) cutOffWorkAtExit();
    }
};
thread_local CutOffFirstAtExit tCutOffFirstAtExit;

void cutOffWorkAtExit() {
    // Once: from the main-loop thread's guard, or else from the exit handler.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    const bool workRuns = ZVBackgroundThreads::running() != 0;
    if (workRuns) {
        cutOffWorkLeftRunning("the process is ending");
    } else {
        // Nothing of the application's own runs: nothing may start or be written while it ends.
        ZVExtensions::closeTempFolder();
        platform::Process::endRunningPrograms(kProgramsGrace);
    }
    // A library's exit() comes without the quit, which would have removed it.
    ZVUtils::removeTempFolder();
    // What the work still uses must not be destroyed under it.
    if (workRuns) std::_Exit(EXIT_FAILURE);
}

template <typename Body>
std::thread startThread(Body&& body) {
    if (gFailNextStart.exchange(false))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::forward<Body>(body));
}

}  // namespace

platform::Clock::Duration ZVBackgroundThreads::quitLimit() {
    std::lock_guard<std::mutex> guard(gQuitLimitMutex);
    return gQuitLimitForTesting.value_or(std::chrono::minutes(2));
}

void ZVBackgroundThreads::setQuitLimitForTesting(std::optional<platform::Clock::Duration> limit) {
    std::lock_guard<std::mutex> guard(gQuitLimitMutex);
    gQuitLimitForTesting = limit;
}

void ZVBackgroundThreads::failNextStartForTesting() {
    gFailNextStart = true;
}

void ZVBackgroundThreads::start(std::function<void()> work) {
    Registry& r = registry();
    std::list<Started> ended;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        ended = takeEnded(r);
        Started& started = r.threads.emplace_back();
        // The thread marks its own entry; it waits for this lock, so the entry is complete by then.
        // Only a thread that has started counts: one that never runs would hold every quit for its
        // whole limit.
        try {
            started.thread = startThread([work = std::move(work), entry = &started]() mutable {
                std::move(work)();
                work = nullptr;  // what the work captured goes before it counts as ended
                Registry& shared = registry();
                bool last;
                {
                    std::lock_guard<std::mutex> guard(shared.mutex);
                    entry->ended = true;
                    last = --shared.running == 0 && !shared.waiters.empty();
                }
                if (last) platform::MainLoop::post(checkWaiters);
            });
            ++r.running;
        } catch (...) {
            r.threads.pop_back();
            failure = std::current_exception();
        }
    }
    join(ended);
    if (failure) std::rethrow_exception(failure);
}

std::size_t ZVBackgroundThreads::running() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.running;
}

void ZVBackgroundThreads::whenAllEnded(platform::Clock::Duration limit, std::function<void()> done) {
    auto waiter = std::make_shared<Waiter>();
    bool waiting;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        waiting = r.running != 0;
        if (waiting) {
            waiter->done = std::move(done);
            r.waiters.push_back(waiter);
        }
    }
    if (!waiting) {
        done();
        return;
    }
    // The last work to end posts the check; the deadline ends the wait should it never come.
    waiter->deadline = platform::MainLoop::scheduleRepeatingTimer(limit, [waiter] { endWait(waiter); });
}

bool ZVBackgroundThreads::endWorkLeftRunning() {
    if (running() == 0) return false;
    cutOffWorkLeftRunning("the quit's wait ended");
    return true;
}

std::string ZVBackgroundThreads::cutOffLine(const std::string& program) {
    return ZVStringWithFormat("cut off at the quit: %@", program);
}

void ZVBackgroundThreads::endWorkAtExit() {
    tCutOffFirstAtExit.armed = true;
    // An exit() from another thread: as early as an exit handler can be.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(cutOffWorkAtExit); });
}

void ZVBackgroundThreads::endProcessIfStillRunning(int status) {
    Registry& r = registry();
    std::list<Started> ended;
    std::size_t stillRunning;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        ended = takeEnded(r);
        stillRunning = r.running;
    }
    join(ended);
    if (stillRunning == 0) return;
    cutOffWorkLeftRunning("quitting");
    std::_Exit(status != 0 ? status : EXIT_FAILURE);
}
