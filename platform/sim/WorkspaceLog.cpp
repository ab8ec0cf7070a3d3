/*
 * Stores desktop requests as JSON lines and reads them back in the order they were written.
 * Writers lock the file but the reader does not, so the reader has to tolerate a line it can't
 * parse.
 */
#include "WorkspaceLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Machine.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

fs::path logFile() {
    return root() / "var/log/workspace.jsonl";
}

}  // namespace

void appendWorkspaceRequest(const json& request) {
    std::error_code ec;
    fs::create_directories(logFile().parent_path(), ec);
    // The app and its tools append to one file: whole lines under an exclusive lock.
    const std::string line = request.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // lines since this open.
    int fd = ::open(logFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::flock(fd, LOCK_EX);
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

std::vector<json> workspaceRequests() {
    std::vector<json> out;
    std::ifstream in(logFile());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Exceptions are off, so a malformed line comes back discarded and is skipped.
        json request = json::parse(line, nullptr, false);
        if (!request.is_discarded()) out.push_back(request);
    }
    return out;
}

}  // namespace simmac
