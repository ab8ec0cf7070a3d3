#include "ActionOperations/PathHandlers/ZVAppPathHandler.h"

#include <cassert>
#include <filesystem>

ZVAppPathHandler::ZVAppPathHandler(std::string path, std::string parameters)
    : ZVPathHandler(std::move(path), std::move(parameters)) {
    assert(std::filesystem::path(this->path()).extension() == ".app");
}

ZVErrorPtr ZVAppPathHandler::launchPath() {
    return runCommand("open -a " + quoted(path())).error;
}
