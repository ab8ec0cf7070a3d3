/*
 * Opens an installer package after a recursive chmod has marked its contents executable; only the
 * error of the open command reaches the caller.
 */
#include "ActionOperations/PathHandlers/ZVPKGPathHandler.h"

#include <cassert>

#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"

ZVPKGPathHandler::ZVPKGPathHandler(std::string path, std::string parameters)
    : ZVPathHandler(std::move(path), std::move(parameters)) {
    [[maybe_unused]] const std::string extension = ZVPathHandlersFactory::pathExtension(this->path());
    assert(extension == "pkg" || extension == "mpkg");
}

ZVErrorPtr ZVPKGPathHandler::launchPath() {
    runCommand("chmod -R +x " + quoted(path()));  // its result is not looked at
    return runCommand("open " + quoted(path())).error;
}
