#include "platform/ProcessInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "Machine.h"

namespace platform::ProcessInfo {

int processIdentifier() {
    return static_cast<int>(::getpid());
}

std::string processName() {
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

}  // namespace platform::ProcessInfo
