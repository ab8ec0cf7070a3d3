/*
 * Turns an installer path into the handler object that launches it. The path's extension is looked
 * up in a table of class names, and the name found is compared with each handler class in turn to
 * build the object. The table is the only state: it is filled once and never changed afterwards.
 */
#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"

#include <filesystem>
#include <string_view>

#include "ActionOperations/PathHandlers/ZVAppPathHandler.h"
#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVDefaultPathHandler.h"
#include "ActionOperations/PathHandlers/ZVPKGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"

const std::map<std::string, std::string>& ZVPathHandlersFactory::pathHandlersClasses() {
    static const std::map<std::string, std::string> classes = {
        {"dmg", "ZVDMGPathHandler"}, {"pkg", "ZVPKGPathHandler"}, {"mpkg", "ZVPKGPathHandler"},
        {"zip", "ZVZipPathHandler"}, {"app", "ZVAppPathHandler"},
    };
    return classes;
}

std::shared_ptr<ZVPathHandler> ZVPathHandlersFactory::pathHandlerForPath(const std::string& path,
                                                                         const std::string& parameters) {
    // "Tool.app/" gives "app" and so a ZVAppPathHandler; "Setup.DMG" gives "DMG", which is no key,
    // and gets the default.
    auto it = pathHandlersClasses().find(pathExtension(path));
    const std::string className = it == pathHandlersClasses().end() ? "ZVDefaultPathHandler" : it->second;
    if (className == "ZVDMGPathHandler") return std::make_shared<ZVDMGPathHandler>(path, parameters);
    if (className == "ZVPKGPathHandler") return std::make_shared<ZVPKGPathHandler>(path, parameters);
    if (className == "ZVZipPathHandler") return std::make_shared<ZVZipPathHandler>(path, parameters);
    if (className == "ZVAppPathHandler") return std::make_shared<ZVAppPathHandler>(path, parameters);
    // A class name added to the table without its own test above ends here too.
    return std::make_shared<ZVDefaultPathHandler>(path, parameters);
}

std::string ZVPathHandlersFactory::pathExtension(const std::string& path) {
    // Without the trimming, the last component of "Tool.app/" would be empty and have no
    // extension.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string extension = std::filesystem::path(trimmed).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}
