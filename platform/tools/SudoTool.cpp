#include <filesystem>
#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

// A bare command name is looked up as the user's PATH would: stand-in tools first.
std::string locate(const std::string& command) {
    if (command.find('/') != std::string::npos) return command;
    for (const fs::path& dir : {simmac::toolsDirectory(), fs::path("/usr/bin"), fs::path("/bin"),
                                fs::path("/usr/sbin"), fs::path("/sbin")}) {
        std::error_code ec;
        if (fs::exists(dir / command, ec)) return (dir / command).string();
    }
    return command;
}

// sudo [-n] COMMAND [ARGS...]: with "sudo": "nopasswd" in machine.json the command runs with
// root's rights; otherwise sudo would have to ask for a password and has no terminal to ask on
// (unless the caller already has root's rights).
int sudoMain(const std::vector<std::string>& args) {
    size_t first = 0;
    while (first < args.size() && args[first] == "-n") ++first;
    if (first >= args.size()) {
        std::cerr << "usage: sudo [-n] command [args...]\n";
        return 1;
    }
    nlohmann::json m = simmac::machine();
    // Root itself never needs a password.
    if (m.value("sudo", std::string()) != "nopasswd" && !simtools::isPrivileged()) {
        std::cerr << "sudo: no tty present and no askpass program specified\n";
        return 1;
    }
    std::string program = locate(args[first]);
    std::vector<std::string> rest(args.begin() + static_cast<long>(first) + 1, args.end());
    // The command stays in sudo's process group: ending sudo's group ends the command too.
    platform::Process::Result run =
        platform::Process::run({program, rest, /*privileged=*/true, false, /*ownProcessGroup=*/false});
    if (run.launchError != 0) {
        std::cerr << "sudo: " << args[first] << ": command not found\n";
        return 1;
    }
    std::cout << run.output;
    std::cerr << run.error;
    return run.exitStatus;
}

}  // namespace

SIMMAC_TOOL("sudo", sudoMain);
