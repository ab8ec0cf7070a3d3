#include "platform/Workspace.h"

#include "Machine.h"
#include "StandInBrowser.h"
#include "WorkspaceLog.h"
#include "platform/LaunchServices.h"

using nlohmann::json;

namespace platform::Workspace {

void activateApplication() {
    simmac::appendWorkspaceRequest({{"request", "activate"}});
}

bool openURL(const std::string& url) {
    if (url.empty()) return false;
    std::string handler;
    json m = simmac::machine();
    // Without a string here the handler is logged as empty text, and the request still counts as
    // made.
    if (m.contains("defaultBrowser") && m["defaultBrowser"].is_string()) handler = m["defaultBrowser"];
    simmac::appendWorkspaceRequest({{"request", "openURL"}, {"url", url}, {"handler", handler}});
    // A web link opened with the stand-in browser is loaded for real, in a window of its own.
    if (auto browser = LaunchServices::applicationForURL(url)) simmac::openInStandInBrowser(*browser, url);
    return true;
}

// Only an empty path is refused; whether the file exists is not checked.
bool selectFile(const std::string& path) {
    if (path.empty()) return false;
    simmac::appendWorkspaceRequest({{"request", "selectFile"}, {"path", path}});
    return true;
}

std::vector<json> recordedRequests() {
    return simmac::workspaceRequests();
}

}  // namespace platform::Workspace
