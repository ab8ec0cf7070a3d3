#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"

#include <cassert>
#include <filesystem>
#include <system_error>

#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "Utils/ZVExtensions.h"

namespace fs = std::filesystem;

ZVDMGPathHandler::ZVDMGPathHandler(std::string path, std::string parameters)
    : ZVPathHandler(std::move(path), std::move(parameters)) {
    assert(ZVPathHandlersFactory::pathExtension(this->path()) == "dmg");
}

ZVErrorPtr ZVDMGPathHandler::launchPath() {
    std::string converted =
        (fs::path(ZVExtensions::tempDirectoryPath()) / (fs::path(path()).filename().string() + "_converted.dmg")).string();
    // An image of the same name converted earlier in the run would stay in the way: hdiutil
    // refuses to write over it, and attaching it would install the earlier image's software.
    ZVExtensions::removePathIfExists(converted, nullptr);
    ZVExtensions::removePathIfExists(converted + ".cdr", nullptr);
    CommandResult conversion = runCommand("hdiutil convert " + quoted(path()) + " -format UDTO -o " + quoted(converted));
    if (conversion.error) return conversion.error;
    std::error_code ec;
    // hdiutil writes this format under the extension "cdr".
    if (!fs::exists(converted, ec)) converted += ".cdr";

    CommandResult attach = runCommand("hdiutil attach " + quoted(converted));
    std::string mount;
    if (size_t at = attach.output.find("/Volumes"); at != std::string::npos)
        mount = ZVExtensions::trimmedWhitespace(std::string_view(attach.output).substr(at));
    if (mount.empty()) return attach.error;
    mountPath_ = mount;
    if (ZVErrorPtr walkError = proceedFolder(mountPath_)) return launchFailedError(walkError);
    return attach.error;
}

void ZVDMGPathHandler::performCleanup() {
    if (!mountPath_.empty()) runCommand("umount " + quoted(mountPath_));
    ZVPathHandler::performCleanup();
}
