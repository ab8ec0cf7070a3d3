// Stand-in for chmod: the real /bin/chmod on the machine-folder location of each macOS path
// ("/Volumes/...", "/Applications/..."), so scripts can change files of the simulated Mac.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ToolRegistry.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

int chmodMain(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"chmod"};
    size_t i = 0;
    // Options come first ("-R", "-f", ...); then the mode; then the files.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-' &&
           args[i].find_first_not_of("-RHLPfhv") == std::string::npos;
         ++i)
        argv.push_back(args[i]);
    if (i < args.size()) argv.push_back(args[i++]);
    for (; i < args.size(); ++i) argv.push_back(platform::Paths::resolve(args[i]));

    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/chmod", nullptr, nullptr, raw.data(), environ) != 0) return 1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

SIMMAC_TOOL("chmod", chmodMain);
