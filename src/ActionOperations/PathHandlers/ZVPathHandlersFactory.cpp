#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"

#include <filesystem>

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
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    auto it = pathHandlersClasses().find(extension);
    const std::string className = it == pathHandlersClasses().end() ? "ZVDefaultPathHandler" : it->second;
    if (className == "ZVDMGPathHandler") return std::make_shared<ZVDMGPathHandler>(path, parameters);
    if (className == "ZVPKGPathHandler") return std::make_shared<ZVPKGPathHandler>(path, parameters);
    if (className == "ZVZipPathHandler") return std::make_shared<ZVZipPathHandler>(path, parameters);
    if (className == "ZVAppPathHandler") return std::make_shared<ZVAppPathHandler>(path, parameters);
    return std::make_shared<ZVDefaultPathHandler>(path, parameters);
}
