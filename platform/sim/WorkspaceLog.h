#pragma once
#include <nlohmann/json.hpp>
#include <vector>

// What the desktop was asked to do (activate the app, open a link, open a file or an
// application), one JSON line per request in the machine's var/log/workspace.jsonl. The platform
// layer and the `open` tool write it; tests read it.
namespace simmac {

void appendWorkspaceRequest(const nlohmann::json& request);
std::vector<nlohmann::json> workspaceRequests();

}  // namespace simmac
