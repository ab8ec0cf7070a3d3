#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"

#include <cassert>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVZipArchive.h"

namespace fs = std::filesystem;

ZVZipPathHandler::ZVZipPathHandler(std::string path, std::string parameters)
    : ZVPathHandler(std::move(path), std::move(parameters)) {
    assert(ZVPathHandlersFactory::pathExtension(this->path()) == "zip");
}

ZVErrorPtr ZVZipPathHandler::launchPath() {
    unzipPath_ = (fs::path(ZVExtensions::tempDirectoryPath()) / "vantrel_tmp").string();
    ZVExtensions::removePathIfExists(unzipPath_, nullptr);
    std::error_code ec;
    fs::create_directories(unzipPath_, ec);
    if (ec)
        return ZVMakeError("NSCocoaErrorDomain", 512, {{"message", ec.message()}, {"path", unzipPath_}});
    if (ZVErrorPtr error = ZVZipArchive::unzipFileAtPath(path(), unzipPath_)) return error;

    // An archive that holds one folder named like itself: that folder is walked on its own
    // (second walk), so the first walk leaves it out instead of running it as a command.
    const std::string archiveName = fs::path(path()).stem().string();
    ZVErrorPtr error = proceedFolder(unzipPath_, archiveName);
    if (!error) error = proceedFolder((fs::path(unzipPath_) / archiveName).string());
    return error;
}

void ZVZipPathHandler::performCleanup() {
    std::error_code ec;
    if (!unzipPath_.empty() && fs::exists(unzipPath_, ec)) ZVExtensions::removePathIfExists(unzipPath_, nullptr);
    ZVPathHandler::performCleanup();
}
