#include "platform/ProcessInfo.h"

#include <errno.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "Machine.h"

namespace platform::ProcessInfo {

int processIdentifier() {
    return static_cast<int>(::getpid());
}

std::string processName() {
    // The name the process was started under (the file name of argv[0]); the kernel's own
    // process name is cut at 15 characters ("Tornvale Vantre").
    if (program_invocation_short_name && *program_invocation_short_name) return program_invocation_short_name;
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string userName() {
    return simmac::loggedInUser();
}

std::string homeDirectory() {
    return simmac::homeDirectory().string();
}

std::string machineArchitecture() {
    nlohmann::json m = simmac::machine();
    if (m.contains("hardware") && m["hardware"].contains("architecture") && m["hardware"]["architecture"].is_string())
        return m["hardware"]["architecture"].get<std::string>();
    struct utsname u {};
    if (::uname(&u) == 0) return u.machine;
    return {};
}

namespace {
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

std::optional<std::string> environmentValue(const std::string& name) {
    std::lock_guard<std::mutex> guard(environmentMutex());
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void setEnvironmentValue(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(environmentMutex());
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::string temporaryDirectory() {
    // The system's own answer, not TMPDIR's: callers use it when TMPDIR has gone bad.
    return "/tmp";
}

}  // namespace platform::ProcessInfo
