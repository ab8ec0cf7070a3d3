#include "Controllers/ZVQuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/MainLoop.h"
#include "platform/Process.h"

namespace {

constexpr char kQuitByte = 'q';
constexpr char kStopByte = 's';

// Made once and never closed: a handler may write to it at any time until the process ends.
int gWakePipe[2] = {-1, -1};
std::atomic<int> gSignalsSeen{0};

extern "C" void onQuitSignal(int signal) {
    const int savedErrno = errno;
    if (gSignalsSeen.fetch_add(1) == 0) {
        const char byte = kQuitByte;
        [[maybe_unused]] ssize_t written = ::write(gWakePipe[1], &byte, 1);
    } else {
        platform::Process::endProcessAndProgramsAtOnce(128 + signal);
    }
    errno = savedErrno;
}

void installHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Without the pipe the signals keep their default: they end the process at once.
        if (::pipe2(gWakePipe, O_CLOEXEC) != 0) return;
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    });
}

}  // namespace

ZVQuitSignals::ZVQuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    installHandlersOnce();
    gSignalsSeen = 0;
    watcher_ = std::thread([this] { watch(); });
}

ZVQuitSignals::~ZVQuitSignals() {
    const char byte = kStopByte;
    while (::write(gWakePipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
}

void ZVQuitSignals::watch() {
    for (;;) {
        char byte = 0;
        ssize_t got = ::read(gWakePipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || byte == kStopByte) return;
        platform::MainLoop::post(quit_);
    }
}
