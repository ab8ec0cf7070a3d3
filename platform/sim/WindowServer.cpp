/*
 * Keeps the simulated window list as a JSON array on disk and edits it one whole-file pass at a
 * time. The open, retitle, close and list calls all go through update, which parses the text,
 * hands the list to a callback and stores the result; each caller gets its answer out through
 * variables the callback captures. If the file can't be opened the callback never runs, so those
 * variables keep their starting values.
 */
#include "WindowServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "FileWrite.h"
#include "Machine.h"
#include "platform/WindowList.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

fs::path windowsFile() {
    return root() / "var/run/windows.json";
}

// Text that isn't a JSON array gives an empty list, so a newly created, empty file reads as no
// windows.
std::vector<SimWindow> parse(const std::string& text) {
    std::vector<SimWindow> list;
    json stored = json::parse(text, nullptr, false);
    if (!stored.is_array()) return list;
    for (const auto& entry : stored) {
        if (!entry.is_object()) continue;
        SimWindow window;
        window.number = entry.value("number", 0L);
        window.owner = entry.value("owner", std::string());
        if (entry.contains("title") && entry["title"].is_string()) window.title = entry["title"].get<std::string>();
        window.onScreen = entry.value("onScreen", true);
        list.push_back(std::move(window));
    }
    return list;
}

std::string serialize(const std::vector<SimWindow>& list) {
    json stored = json::array();
    for (const auto& window : list) {
        json entry{{"number", window.number}, {"owner", window.owner}, {"onScreen", window.onScreen}};
        // The key is left out for a window without a title, so parse gives back nil rather than an
        // empty string.
        if (window.title) entry["title"] = *window.title;
        stored.push_back(std::move(entry));
    }
    // Invalid UTF-8 in an owner or title is written as the replacement character; the default
    // handler would throw.
    return stored.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Runs `change` over the list under the file's exclusive lock and writes the result back.
void update(const std::function<void(std::vector<SimWindow>&)>& change) {
    std::error_code ec;
    fs::create_directories(windowsFile().parent_path(), ec);
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    int fd = ::open(windowsFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    ::flock(fd, LOCK_EX);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    std::vector<SimWindow> list = parse(text);
    change(list);
    // Reading left the offset at the end of the file, so without the seek the new text would
    // follow a gap of zero bytes.
    if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) writeFully(fd, serialize(list));
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace

json SimWindow::toJson() const {
    json entry{{platform::WindowList::kCGWindowNumber, number},
               {platform::WindowList::kCGWindowOwnerName, owner},
               {platform::WindowList::kCGWindowIsOnscreen, onScreen}};
    if (title) entry[platform::WindowList::kCGWindowName] = *title;
    return entry;
}

long openWindow(const std::string& owner, std::optional<std::string> title, bool onScreen) {
    long number = 0;
    update([&](std::vector<SimWindow>& list) {
        // One above the highest number in use: with 3 and 7 open the next is 8, and on an empty
        // list it is 1. The result stays 0 when update could not open the file.
        for (const auto& window : list) number = std::max(number, window.number);
        ++number;
        list.insert(list.begin(), SimWindow{number, owner, std::move(title), onScreen});
    });
    return number;
}

bool setWindowTitle(long number, const std::string& title) {
    bool found = false;
    update([&](std::vector<SimWindow>& list) {
        for (auto& window : list)
            if (window.number == number) {
                window.title = title;
                found = true;
            }
    });
    return found;
}

void closeWindow(long number) {
    update([&](std::vector<SimWindow>& list) {
        std::erase_if(list, [&](const SimWindow& window) { return window.number == number; });
    });
}

std::vector<SimWindow> windows() {
    std::vector<SimWindow> list;
    // Even this read rewrites the file, which drops entries that parse skipped.
    update([&](std::vector<SimWindow>& current) { list = current; });
    return list;
}

}  // namespace simmac

namespace platform::WindowList {

std::vector<nlohmann::json> copyOnScreenWindowInfo() {
    std::vector<nlohmann::json> out;
    for (const auto& window : simmac::windows())
        if (window.onScreen) out.push_back(window.toJson());
    return out;
}

}  // namespace platform::WindowList
