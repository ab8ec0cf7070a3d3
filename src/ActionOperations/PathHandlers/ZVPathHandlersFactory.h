#pragma once
#include <map>
#include <memory>
#include <string>

class ZVPathHandler;

// The handler for an installer path, chosen by its extension exactly as written (case-sensitive):
// "dmg", "pkg", "mpkg", "zip", "app"; anything else gets the default handler.
class ZVPathHandlersFactory {
public:
    ZVPathHandlersFactory() = delete;

    static std::shared_ptr<ZVPathHandler> pathHandlerForPath(const std::string& path, const std::string& parameters);
    // Extension -> handler class name, built on first use.
    static const std::map<std::string, std::string>& pathHandlersClasses();
    // The extension the choice reads, without its dot: that of the last path component, so a
    // folder written with a closing "/" ("Tool.app/") keeps its own.
    static std::string pathExtension(const std::string& path);
};
