#include <filesystem>
#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

bool isMachineUser(const std::string& name) {
    nlohmann::json m = simmac::machine();
    if (!m.contains("users") || !m["users"].is_array()) return false;
    for (const auto& user : m["users"])
        if (user.is_object() && user.value("name", std::string()) == name) return true;
    return false;
}

// chown [-h] owner[:group] file...: the machine's users are simulated, so ownership is not
// changed on the host; the tool checks what the real one would (root only, a known user, files
// that exist) and the call log records the hand-over.
int chownMain(const std::vector<std::string>& args) {
    size_t i = 0;
    while (i < args.size() && args[i] == "-h") ++i;
    if (args.size() < i + 2) {
        std::cerr << "usage: chown [-fhv] [-R [-H | -L | -P]] owner[:group] file ...\n";
        return 1;
    }
    std::string owner = args[i].substr(0, args[i].find(':'));
    if (!isMachineUser(owner)) {
        std::cerr << "chown: " << owner << ": illegal user name\n";
        return 1;
    }
    int status = 0;
    for (size_t f = i + 1; f < args.size(); ++f) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(args[f], ec))) {
            std::cerr << "chown: " << args[f] << ": No such file or directory\n";
            status = 1;
        } else if (!simtools::isPrivileged() && owner != simmac::loggedInUser()) {
            std::cerr << "chown: " << args[f] << ": Operation not permitted\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace

SIMMAC_TOOL("chown", chownMain);
