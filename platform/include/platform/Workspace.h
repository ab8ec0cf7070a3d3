#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The desktop around the app: bringing the app to the front and opening links with the
// default handler. On the simulated Mac each request is recorded as one JSON line in
// $SIMMAC_ROOT/var/log/workspace.jsonl ({"request": ..., ...}), which is what the user would see.
namespace platform::Workspace {

// Brings the running application to the front, ignoring other applications.
void activateApplication();

// Opens the URL with the system's default handler (the default browser for web links).
// False for an empty URL.
bool openURL(const std::string& url);

// Reveals the file in a Finder window, selected (the Finder's "Show in Finder"). False for an
// empty path.
bool selectFile(const std::string& path);

// The requests recorded so far on this machine, oldest first.
std::vector<nlohmann::json> recordedRequests();

}  // namespace platform::Workspace
