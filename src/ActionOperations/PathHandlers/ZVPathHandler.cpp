/*
 * Base of the path handlers: it prepares the parameters, runs shell commands and walks folders.
 * Construction points parameters at bundled resources where such files exist. proceedFolder then
 * asks the factory for a handler per entry, launches each and keeps it, so that performCleanup can
 * later pass down the same tree.
 */
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

std::string withoutSurroundingQuotes(std::string token) {
    if (!token.empty() && token.front() == '"') token.erase(0, 1);
    if (!token.empty() && token.back() == '"') token.pop_back();
    return token;
}

// A slash or an extension is enough: "setup.cfg" qualifies, "-v" does not and stays as written.
bool namesAFile(const std::string& token) {
    return token.find('/') != std::string::npos || !fs::path(token).extension().empty();
}

}  // namespace

ZVPathHandler::ZVPathHandler(std::string path, std::string parameters)
    : path_(std::move(path)), parameters_(std::move(parameters)) {
    resolveArgumentsPaths();
}

void ZVPathHandler::resolveArgumentsPaths() {
    std::vector<std::string> tokens = ZVExtensions::componentsSeparatedBySpaces(parameters_);
    const fs::path resources = platform::Bundle::resourcePath();
    for (auto& token : tokens) {
        if (!namesAFile(token)) continue;
        // For example "/conf/setup.cfg" in quotes becomes conf/setup.cfg and is looked up under
        // the resource folder; if nothing exists there, the token keeps its original text.
        std::string name = withoutSurroundingQuotes(token);
        // Appended as a path component: a leading "/" does not make it absolute.
        while (!name.empty() && name.front() == '/') name.erase(0, 1);
        std::string candidate = (resources / name).lexically_normal().string();
        std::error_code ec;
        // The existence check uses the resolved place on this machine, while the token stores the
        // unresolved path.
        if (!name.empty() && fs::exists(platform::Paths::resolve(candidate), ec)) token = "\"" + candidate + "\"";
    }
    std::string joined;
    for (const auto& token : tokens) joined += (joined.empty() ? "" : " ") + token;
    parameters_ = joined;
    ZVNSLog("Parameters now are \n%@", parameters_);
}

ZVErrorPtr ZVPathHandler::launchPath() {
    return nullptr;
}

void ZVPathHandler::performCleanup() {
    for (const auto& child : childHandlers_) child->performCleanup();
}

ZVErrorPtr ZVPathHandler::proceedFolder(const std::string& folder) {
    return proceedFolder(folder, std::nullopt);
}

ZVErrorPtr ZVPathHandler::proceedFolder(const std::string& folder, const std::optional<std::string>& skippedFolder) {
    const fs::path onDisk = platform::Paths::resolve(folder);
    std::error_code ec;
    // A missing folder or a plain file is not an error; there is just nothing to launch.
    if (!fs::is_directory(onDisk, ec)) return nullptr;
    std::vector<std::string> names;
    for (fs::directory_iterator it(onDisk, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The Mac's file system lists a folder in name order; so does the simulated one.
    std::sort(names.begin(), names.end());
    ZVErrorPtr walkError;
    for (const auto& name : names) {
        if (name.empty() || name[0] == '.') continue;
        // Only a directory is skipped by this name; a file with the same name is still launched.
        if (skippedFolder && name == *skippedFolder && fs::is_directory(onDisk / name, ec)) continue;
        // The child gets the path under the folder as given, not under onDisk, and the parameters
        // as already rewritten here.
        auto child = ZVPathHandlersFactory::pathHandlerForPath((fs::path(folder) / name).string(), parameters_);
        // Stored before the launch, so clean-up also reaches a child whose launch fails.
        childHandlers_.push_back(child);
        // A failure does not stop the walk. If the first and third of three entries fail, the
        // third's error is returned, and a later success does not clear it.
        if (ZVErrorPtr error = child->launchPath()) walkError = launchFailedError(error);
    }
    return walkError;
}

ZVErrorPtr ZVPathHandler::launchFailedError(const ZVErrorPtr& cause) {
    if (!cause) return ZVMakeError(ZVDMGPathHandlerDomain, ZVPathHandlerLaunchFailedCode);
    return ZVMakeError(ZVDMGPathHandlerDomain, ZVPathHandlerLaunchFailedCode, {{"caused_by", cause->description()}});
}

ZVPathHandler::CommandResult ZVPathHandler::runCommand(const std::string& commandLine) {
    ZVCommandLineScript script(commandLine, nullptr);
    script.execute();
    // Absent output becomes an empty string, so callers can search it without a check.
    return {script.output().value_or(std::string()), script.error()};
}

std::string ZVPathHandler::quoted(const std::string& text) {
    return ZVCommandLineScript::quotedArgument(text);
}
