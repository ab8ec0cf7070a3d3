#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The simulated Mac's windows, front to back, in $SIMMAC_ROOT/var/run/windows.json: what
// applications outside the app (the stand-in browser, tests) show on screen, and what the app
// reads back through platform/WindowList.h. Every change is a read-modify-write under an
// exclusive lock of that file, so the app and other processes see one list.
namespace simmac {

struct SimWindow {
    long number = 0;
    std::string owner;                 // the application's name ("Google Chrome")
    std::optional<std::string> title;  // nil: the window server tells no name
    bool onScreen = true;

    nlohmann::json toJson() const;  // the window server's dictionary of this window
};

// Opens a window in front of all others; returns its number.
long openWindow(const std::string& owner, std::optional<std::string> title, bool onScreen = true);
// Retitles a window; false when there is no such window.
bool setWindowTitle(long number, const std::string& title);
void closeWindow(long number);
// Every window, front to back.
std::vector<SimWindow> windows();

}  // namespace simmac
