#pragma once
#include <optional>
#include <string>

#include "InstalledApplications.h"

// The stand-in web browser: a program of its own (simmac-browser, beside the stand-in tools) that
// plays an installed browser application. Opening a URL with it loads the page over real HTTP(S)
// with the Mac's trust, in a window in front of the others, and titles the window with the page's
// title, as a browser's window would read. It runs detached from the app, so the app waits for
// the title the way it would on a Mac: by reading the window list.
//
// Which applications it plays is machine.json's "standInBrowsers", a list of macOS application
// paths; any other application opening a URL is only recorded (platform/Workspace.h).
namespace simmac {

// The program's file name in the tools folder.
inline constexpr char kStandInBrowserProgram[] = "simmac-browser";

bool isStandInBrowser(const std::string& applicationPath);

// Installs the application when missing, lets the stand-in browser play it, and makes it the
// default browser (what tests and the demo do to sign on through the peers).
void useStandInBrowser(const InstalledApplication& application);

// Starts the stand-in browser to load `url` in a window of the application at the path. Returns
// at once; false when the application is not played by the stand-in or the program did not start.
bool openInStandInBrowser(const std::string& applicationPath, const std::string& url);

}  // namespace simmac
