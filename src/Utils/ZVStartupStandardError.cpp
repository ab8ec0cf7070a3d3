/*
 * Keeps a duplicate of standard error so that messages still reach the original place after
 * descriptor 2 is redirected. keep has to run before that redirection; tell falls back to
 * descriptor 2 when there is no duplicate.
 */
#include "Utils/ZVStartupStandardError.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/ProcessInfo.h"

namespace {

std::atomic<int> gKept{-1};

}  // namespace

void ZVStartupStandardError::keep() {
    static std::once_flag once;
    // Close-on-exec: the programs the application runs write to their own pipes, never here.
    std::call_once(once, [] { gKept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0); });
}

void ZVStartupStandardError::tell(const std::string& text) {
    const int kept = gKept.load();
    const std::string line = platform::ProcessInfo::processName() + ": " + text + "\n";
    const int fd = kept >= 0 ? kept : STDERR_FILENO;
    const char* data = line.data();
    std::size_t left = line.size();
    // An interrupted write is repeated and a partial one continues with the rest; any other
    // failure drops the remaining text.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
