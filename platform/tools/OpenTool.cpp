// Stand-in for open: records in the machine's workspace log what the user would see opened.
// An application given by path or name is launched; one that is not installed yet (an
// application on a mounted volume or in an unpacked archive) is copied into /Applications and
// becomes an installed application, as the user would drag it there. A package ("pkg", "mpkg")
// opens in the Installer, which installs the applications its manifest names:
//   {"format": "simmac-package", "applications": [{"name": "Agent",
//    "bundleIdentifier": "com.example.agent", "path": "/Applications/Agent.app"}]}
// ("path" optional: /Applications/<name>.app).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "InstalledApplications.h"
#include "Machine.h"
#include "PropertyList.h"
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

// The application `open -a` names: a path to an application bundle, or the name of an
// installed one.
std::optional<std::string> findApplication(const std::string& named) {
    if (named.find('/') != std::string::npos) {
        std::string path = named;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        std::error_code ec;
        if (extensionOf(path) == "app" && fs::is_directory(platform::Paths::resolve(path), ec)) return path;
        return std::nullopt;
    }
    if (auto application = simmac::installedApplicationNamed(named)) return application->path;
    return std::nullopt;
}

// A path below /Applications made of plain names only.
bool isApplicationsPath(const std::string& path) {
    if (path.rfind("/Applications/", 0) != 0 || extensionOf(path) != "app") return false;
    for (const auto& part : fs::path(path).relative_path())
        if (part == ".." || part == ".") return false;
    return true;
}

// Launching an application that is not installed copies its bundle into /Applications first.
void installLaunchedApplication(const std::string& bundlePath) {
    if (simmac::installedApplicationAtPath(bundlePath)) return;
    simmac::InstalledApplication application;
    application.name = fs::path(bundlePath).stem().string();
    application.path = "/Applications/" + fs::path(bundlePath).filename().string();
    const fs::path source = platform::Paths::resolve(bundlePath);
    if (auto info = simmac::readPropertyListFile(source / "Contents/Info.plist");
        info && info->is_object() && info->contains("CFBundleIdentifier") && (*info)["CFBundleIdentifier"].is_string())
        application.bundleIdentifier = (*info)["CFBundleIdentifier"].get<std::string>();
    const fs::path target = simmac::applicationBundleFolder(application);
    std::error_code ec;
    if (target != source) {
        fs::remove_all(target, ec);
        fs::create_directories(target.parent_path(), ec);
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    }
    simmac::addInstalledApplication(application);
}

// The Installer installs what a package's manifest lists; an unreadable package installs nothing.
void installPackage(const std::string& packagePath) {
    const fs::path file = platform::Paths::resolve(packagePath);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;  // a bundle package of another kind
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json manifest = json::parse(bytes, nullptr, false);
    if (!manifest.is_object() || manifest.value("format", std::string()) != "simmac-package" ||
        !manifest.contains("applications") || !manifest["applications"].is_array())
        return;
    for (const auto& entry : manifest["applications"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) continue;
        simmac::InstalledApplication application;
        application.name = entry["name"].get<std::string>();
        application.bundleIdentifier = entry.value("bundleIdentifier", std::string());
        application.path = entry.value("path", "/Applications/" + application.name + ".app");
        if (application.name.empty() || application.name.find('/') != std::string::npos ||
            !isApplicationsPath(application.path))
            continue;
        simmac::addInstalledApplication(application);
    }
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
        installLaunchedApplication(*application);
        return 0;
    }
    for (const auto& file : files) {
        std::string handler;
        const std::string extension = extensionOf(file);
        if (application) handler = *application;
        else if (extension == "app") handler = file;
        else if (extension == "pkg" || extension == "mpkg") handler = kInstaller;
        else handler = "/System/Library/CoreServices/Finder.app";
        if (!application && extension == "app") {
            simmac::appendWorkspaceRequest({{"request", "open"}, {"application", file}});
            installLaunchedApplication(file);
        } else {
            simmac::appendWorkspaceRequest({{"request", "open"}, {"path", file}, {"application", handler}});
            if (handler == kInstaller) installPackage(file);
        }
    }
    return 0;
}

}  // namespace

SIMMAC_TOOL("open", openMain);
