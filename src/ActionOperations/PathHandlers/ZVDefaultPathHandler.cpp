#include "ActionOperations/PathHandlers/ZVDefaultPathHandler.h"

#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Paths.h"

ZVErrorPtr ZVDefaultPathHandler::launchPath() {
    ZVNSLog("PWD IS %@", runCommand("pwd").output);
    // The path and each parameter token are one quoted word each (a token's own surrounding
    // double quotes dropped): the document's text is split as written, never expanded.
    // The shell runs the file itself, so a Mac path (a mounted volume's entry) is given as the
    // place it has on this machine.
    std::string command = quoted(platform::Paths::resolve(path()));
    for (std::string token : ZVExtensions::componentsSeparatedBySpaces(parameters())) {
        if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = token.substr(1, token.size() - 2);
        command += " " + quoted(token);
    }
    ZVNSLog("Install software command executed \n %@", command);
    return runCommand(command).error;
}
