/*
 * Runs one of many tools out of a shared binary. Static registrations fill a name-to-function
 * table before main, and main looks up the name it was called by or, when called as simmac-tools,
 * the name in its first argument. A copy of the arguments is set aside for the log before the tool
 * runs, so the tool can redact it; the log line is written after the tool returns, with its exit
 * status. A name not in the table ends with 127 and no log line.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "Machine.h"
#include "ToolRegistry.h"

namespace fs = std::filesystem;

namespace simtools {
namespace {

// The arguments as the call log will show them (secrets replaced by the tool).
std::vector<std::string> gLoggedArgs;

// A function-local static is built on first use, so registrations in other source files may run
// before this file's own globals are initialized.
std::map<std::string, ToolMain>& registry() {
    static std::map<std::string, ToolMain> tools;
    return tools;
}

// One JSON line per call, so tests can assert exact command lines.
void appendCallLog(const std::string& tool, const std::vector<std::string>& args, int status) {
    fs::path dir = simmac::root() / "var/log";
    std::error_code ec;
    fs::create_directories(dir, ec);
    nlohmann::json argv = nlohmann::json::array();
    argv.push_back(tool);
    for (const auto& a : args) argv.push_back(a);
    nlohmann::json line = {{"tool", tool}, {"argv", argv}, {"privileged", isPrivileged()}, {"status", status}};
    std::ofstream out(dir / "calls.jsonl", std::ios::app);
    // The replace handler turns invalid UTF-8 in an argument into U+FFFD, where the default
    // handler would throw and lose the log line.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

int installLinks(const fs::path& dir, const char* self) {
    fs::create_directories(dir);
    // Resolves to the binary itself even when started through a link, so the new links don't point
    // at another link.
    fs::path target = fs::canonical(fs::path("/proc/self/exe"));
    (void)self;
    for (const auto& [name, _] : registry()) {
        fs::path link = dir / name;
        std::error_code ec;
        // create_symlink fails on an existing name, so an older link goes first and the install
        // can be repeated.
        fs::remove(link, ec);
        fs::create_symlink(target, link);
    }
    return 0;
}

}  // namespace

ToolRegistration::ToolRegistration(const char* name, ToolMain main) {
    registry()[name] = main;
}

void redactInCallLog(size_t index, const std::string& replacement) {
    if (index < gLoggedArgs.size()) gLoggedArgs[index] = replacement;
}

bool isPrivileged() {
    const char* p = std::getenv("SIMMAC_PRIVILEGED");
    return p && std::string(p) == "1";
}

}  // namespace simtools

int main(int argc, char** argv) {
    std::string name = fs::path(argv[0]).filename().string();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (name == "simmac-tools") {
        if (!args.empty() && args[0] == "--install-links" && args.size() == 2)
            return simtools::installLinks(args[1], argv[0]);
        if (!args.empty() && args[0] == "--list") {
            for (const auto& [tool, _] : simtools::registry()) std::cout << tool << '\n';
            return 0;
        }
        if (args.empty()) {
            std::cerr << "usage: simmac-tools --install-links DIR | --list | TOOL [ARGS...]\n";
            return 64;
        }
        name = args[0];
        args.erase(args.begin());
    }
    auto it = simtools::registry().find(name);
    if (it == simtools::registry().end()) {
        std::cerr << name << ": command not found\n";
        return 127;
    }
    simtools::gLoggedArgs = args;
    int status = it->second(args);
    std::cout.flush();
    std::cerr.flush();
    simtools::appendCallLog(name, simtools::gLoggedArgs, status);
    return status;
}
