#include "platform/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/ProcessInfo.h"

namespace platform::Log {
namespace {

std::mutex gSinkMutex;
Sink gSink;

std::string prefix() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    long millis = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char out[160];
    std::snprintf(out, sizeof out, "%s.%03ld %s[%d:%ld] ", stamp, millis, ProcessInfo::processName().c_str(),
                  ProcessInfo::processIdentifier(), static_cast<long>(::syscall(SYS_gettid)));
    return out;
}

}  // namespace

void writeLine(const std::string& message) {
    Sink sink;
    {
        std::lock_guard<std::mutex> guard(gSinkMutex);
        sink = gSink;
    }
    if (sink) {
        sink(message);
        return;
    }
    std::string line = prefix() + message;
    if (line.empty() || line.back() != '\n') line += '\n';
    // One write per line: the kernel keeps lines from several threads whole.
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

void setSink(Sink sink) {
    std::lock_guard<std::mutex> guard(gSinkMutex);
    gSink = std::move(sink);
}

}  // namespace platform::Log
