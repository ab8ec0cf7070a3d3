#include "platform/Log.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/ProcessInfo.h"

namespace platform::Log {
namespace {

std::mutex gSinkMutex;
std::shared_ptr<const Sink> gSink;
std::atomic<bool> gHasSink{false};

// What stays the same for every line of a process: its name and number. The number is taken
// again in a child after fork.
struct ProcessPart {
    std::string name;
    int pid = 0;
};

ProcessPart& processPart() {
    static ProcessPart part = [] {
        ProcessPart p{ProcessInfo::processName(), ProcessInfo::processIdentifier()};
        ::pthread_atfork(nullptr, nullptr, [] { processPart().pid = ProcessInfo::processIdentifier(); });
        return p;
    }();
    return part;
}

// Per thread: the thread's number (asked of the kernel once), the date and time text of the
// last second a line was written in (formatted again only when the second changes), the
// process name and numbers part of the prefix (made again only in a child after fork), and the
// buffer the line is composed in.
struct ThreadPart {
    long tid = -1;
    std::time_t second = -1;
    char stamp[32] = {};
    size_t stampLength = 0;
    int whoPid = 0;
    std::string who;  // "name[pid:tid] "
    std::string line;
    int batchDepth = 0;
    std::string batched;  // lines gathered while a batch lives
};

ThreadPart& threadPart() {
    thread_local ThreadPart part;
    if (part.tid < 0) part.tid = static_cast<long>(::syscall(SYS_gettid));
    return part;
}

void appendNumber(std::string& out, long long value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// "YYYY-MM-DD HH:MM:SS.mmm name[pid:tid] "
void appendPrefix(ThreadPart& t, std::string& out) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != t.second) {
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        t.stampLength = std::strftime(t.stamp, sizeof t.stamp, "%Y-%m-%d %H:%M:%S", &local);
        t.second = now.tv_sec;
    }
    const ProcessPart& p = processPart();
    if (t.who.empty() || t.whoPid != p.pid) {
        t.who.assign(p.name).append("[");
        appendNumber(t.who, p.pid);
        t.who.append(":");
        appendNumber(t.who, t.tid);
        t.who.append("] ");
        t.whoPid = p.pid;
    }
    const auto millisecond = static_cast<int>(now.tv_nsec / 1000000);
    auto digit = [](int value) { return static_cast<char>('0' + value); };
    const char milliseconds[] = {'.', digit(millisecond / 100), digit(millisecond / 10 % 10),
                                 digit(millisecond % 10), ' '};
    out.append(t.stamp, t.stampLength);
    out.append(milliseconds, sizeof milliseconds);
    out.append(t.who);
}

constexpr size_t kBatchFlushSize = 64 * 1024;

void writeAll(const std::string& text) {
    // One write for whole lines: the kernel keeps lines from several threads whole.
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

bool toSink(std::string_view first, std::string_view second) {
    if (!gHasSink.load(std::memory_order_acquire)) return false;
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard<std::mutex> guard(gSinkMutex);
        sink = gSink;
    }
    if (!sink) return false;
    std::string message;
    message.reserve(first.size() + second.size());
    message.append(first).append(second);
    (*sink)(message);
    return true;
}

}  // namespace

void writeLine(std::string_view message) {
    writeLine(message, {});
}

void writeLine(std::string_view first, std::string_view second) {
    if (toSink(first, second)) return;
    ThreadPart& t = threadPart();
    // Composed where it goes: at the end of the batch, or in the line buffer written at once.
    const bool batched = t.batchDepth > 0;
    std::string& out = batched ? t.batched : t.line;
    if (!batched) out.clear();
    appendPrefix(t, out);
    out.append(first).append(second);
    if (out.back() != '\n') out += '\n';
    if (!batched) {
        writeAll(out);
    } else if (out.size() >= kBatchFlushSize) {
        writeAll(out);
        out.clear();
    }
    // A rare very long line does not keep its buffer for the rest of the thread's life.
    if (t.line.capacity() > 64 * 1024) std::string().swap(t.line);
}

Batch::Batch() {
    ++threadPart().batchDepth;
}

Batch::~Batch() {
    ThreadPart& t = threadPart();
    if (--t.batchDepth > 0) return;
    if (!t.batched.empty()) writeAll(t.batched);
    std::string().swap(t.batched);
}

void setSink(Sink sink) {
    std::lock_guard<std::mutex> guard(gSinkMutex);
    gSink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    gHasSink.store(gSink != nullptr, std::memory_order_release);
}

}  // namespace platform::Log
