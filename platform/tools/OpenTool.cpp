// Stand-in for open: records in the machine's workspace log what the user would see opened.
// An application given by path or name is launched; a package ("pkg", "mpkg") opens in the
// Installer.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Machine.h"
#include "ToolRegistry.h"
#include "WorkspaceLog.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kInstaller = "/System/Library/CoreServices/Installer.app";

bool exists(const std::string& macPath) {
    std::error_code ec;
    return fs::exists(platform::Paths::resolve(macPath), ec);
}

std::string extensionOf(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// The application `open -a` names: a path to an application bundle, or the name of one in
// /Applications.
std::optional<std::string> findApplication(const std::string& named) {
    if (named.find('/') != std::string::npos) {
        std::string path = named;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        std::error_code ec;
        if (extensionOf(path) == "app" && fs::is_directory(platform::Paths::resolve(path), ec)) return path;
        return std::nullopt;
    }
    std::string name = extensionOf(named) == "app" ? named : named + ".app";
    std::string path = "/Applications/" + name;
    std::error_code ec;
    if (fs::is_directory(platform::Paths::resolve(path), ec)) return path;
    return std::nullopt;
}

int openMain(const std::vector<std::string>& args) {
    std::optional<std::string> applicationName;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-a" && i + 1 < args.size()) applicationName = args[++i];
        else if (!args[i].empty() && args[i][0] == '-') {
            std::cerr << "open: invalid option -- " << args[i].substr(1) << "\n";
            return 1;
        } else files.push_back(args[i]);
    }
    if (!applicationName && files.empty()) {
        std::cerr << "Usage: open [-a <application>] [filenames]\n";
        return 1;
    }

    std::optional<std::string> application;
    if (applicationName) {
        application = findApplication(*applicationName);
        if (!application) {
            std::cerr << "Unable to find application named '" << *applicationName << "'\n";
            return 1;
        }
    }
    for (const auto& file : files) {
        if (!exists(file)) {
            std::cerr << "The file " << file << " does not exist.\n";
            return 1;
        }
    }

    if (files.empty()) {
        simmac::appendWorkspaceRequest({{"request", "open"}, {"application", *application}});
        return 0;
    }
    for (const auto& file : files) {
        std::string handler;
        const std::string extension = extensionOf(file);
        if (application) handler = *application;
        else if (extension == "app") handler = file;
        else if (extension == "pkg" || extension == "mpkg") handler = kInstaller;
        else handler = "/System/Library/CoreServices/Finder.app";
        if (!application && extension == "app")
            simmac::appendWorkspaceRequest({{"request", "open"}, {"application", file}});
        else
            simmac::appendWorkspaceRequest({{"request", "open"}, {"path", file}, {"application", handler}});
    }
    return 0;
}

}  // namespace

SIMMAC_TOOL("open", openMain);
