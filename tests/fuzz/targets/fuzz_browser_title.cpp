// The browser sign-on's poll with the front browser window titled by the input. The code in a
// title is handed over only when the title carries this sign-on's state, and neither the title
// nor the code ever reaches the log: every line the poll writes is one of its three fixed texts.
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "Controllers/ZVBrowserSignOn.h"
#include "FuzzTargets.h"
#include "Machine.h"
#include "Model/ZVHandOverValues.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "WindowServer.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBrowser[] = "Safari";
constexpr char kState[] = "4C1E7B2A-9D3F-4E8A-B6C5-0F2D1A3E5B7C";

std::mutex gLinesMutex;
std::vector<std::string> gLines;

// A simulated Mac of its own for the run (the window list lives in its machine folder), removed
// when the program ends.
class MachineFolder {
public:
    MachineFolder() {
        std::string pattern = (fs::temp_directory_path() / "zv-fuzz-signon-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        root_ = pattern;
        ::setenv("SIMMAC_ROOT", root_.c_str(), 1);
        simmac::root();
    }
    ~MachineFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

private:
    fs::path root_;
};

bool isFixedLine(const std::string& line) {
    const std::string texts[] = {std::string("Attempting to read title from browser: ") + kBrowser,
                                 std::string("Read title from ") + kBrowser, "Could not read title of the browser"};
    for (int level = 0; level <= 3; ++level)
        for (const auto& text : texts)
            if (line == NSStringFromMyTNLogLevel(level) + "::" + text) return true;
    return false;
}

// Whether some "key=value" part of the title has this sign-on's state as its value.
bool carriesTheState(const std::string& title) {
    size_t start = 0;
    while (start <= title.size()) {
        size_t end = title.find('&', start);
        if (end == std::string::npos) end = title.size();
        const std::string part = title.substr(start, end - start);
        const size_t equals = part.rfind('=');
        if (equals != std::string::npos &&
            ZVExtensions::stringByRemovingPercentEncoding(part.substr(equals + 1)) == std::string(kState))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int fuzz_browser_title(const uint8_t* data, size_t size) {
    static MachineFolder machine;
    const std::string title(reinterpret_cast<const char*>(data), size);
    for (const auto& window : simmac::windows()) simmac::closeWindow(window.number);
    simmac::openWindow(kBrowser, title);
    ZVHandOverValues::setAuthCode(std::nullopt);
    {
        std::lock_guard<std::mutex> guard(gLinesMutex);
        gLines.clear();
    }
    platform::Log::setSink([](const std::string& line) {
        std::lock_guard<std::mutex> guard(gLinesMutex);
        gLines.push_back(line);
    });

    ZVBrowserSignOn signOn;
    signOn.scanTitleOfBrowser({std::string(kBrowser), kState});

    std::lock_guard<std::mutex> guard(gLinesMutex);
    for (const auto& line : gLines)
        if (!isFixedLine(line)) __builtin_trap();
    if (ZVHandOverValues::authCode() && !carriesTheState(title)) __builtin_trap();
    return 0;
}
