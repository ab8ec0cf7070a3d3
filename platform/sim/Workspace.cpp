#include "platform/Workspace.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "Machine.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace platform::Workspace {
namespace {

std::mutex gMutex;

fs::path logFile() {
    return simmac::root() / "var/log/workspace.jsonl";
}

void record(const json& request) {
    std::lock_guard<std::mutex> guard(gMutex);
    fs::create_directories(logFile().parent_path());
    std::ofstream out(logFile(), std::ios::app);
    out << request.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace

void activateApplication() {
    record({{"request", "activate"}});
}

bool openURL(const std::string& url) {
    if (url.empty()) return false;
    std::string handler;
    json m = simmac::machine();
    if (m.contains("defaultBrowser") && m["defaultBrowser"].is_string()) handler = m["defaultBrowser"];
    record({{"request", "openURL"}, {"url", url}, {"handler", handler}});
    return true;
}

std::vector<json> recordedRequests() {
    std::lock_guard<std::mutex> guard(gMutex);
    std::vector<json> out;
    std::ifstream in(logFile());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        try {
            out.push_back(json::parse(line));
        } catch (const json::exception&) {
        }
    }
    return out;
}

}  // namespace platform::Workspace
