/*
 * Launches an application by passing its quoted path to "open -a"; that command's error, or null,
 * is the result.
 */
#include "ActionOperations/PathHandlers/ZVAppPathHandler.h"

#include <cassert>

#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"

ZVAppPathHandler::ZVAppPathHandler(std::string path, std::string parameters)
    : ZVPathHandler(std::move(path), std::move(parameters)) {
    assert(ZVPathHandlersFactory::pathExtension(this->path()) == "app");
}

ZVErrorPtr ZVAppPathHandler::launchPath() {
    return runCommand("open -a " + quoted(path())).error;
}
