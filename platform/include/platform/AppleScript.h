#pragma once
#include <string>

// Runs an AppleScript inside the app's own process (what NSAppleScript's executeAndReturnError
// does), on the calling thread, blocking it until the script is done.
//
// The simulated Mac understands the scripts the app sends:
// - the Finder's lookup of an application by bundle identifier:
//       tell application "Finder"
//           POSIX path of (application file id "org.mozilla.firefox" as alias)
//       end tell
//   answering the bundle folder's path with a trailing "/", as a folder's POSIX path is written.
//   On this machine that is where the bundle lives (inside the machine folder), the same form as
//   the home folder's path, so the answer can be handed to files and tools as it is.
// - do shell script "..." with administrator privileges: the system's own administrator prompt
//   (through the Authorization prompt handler, asked on every such script), then "/bin/sh -c" with
//   the text, run with root's rights. Its result is the command's standard output with the last
//   line end removed and the other line ends written as CR, as the real one returns it.
// - An application told to come to the front and to open a location (what a browser does with a
//   web address):
//       tell application "Safari"
//           activate
//           open location "https://..."
//       end tell
//   Each command is recorded on the desktop (platform/Workspace.h: "activate" and "openLocation"
//   with the application's name); the stand-in browser loads the location for real.
// Anything else is a syntax error.
namespace platform::AppleScript {

// AppleScript's error numbers the callers tell apart.
inline constexpr int errUserCanceled = -128;           // "User canceled."
inline constexpr int errCantGetObject = -1728;         // the Finder found no such item
inline constexpr int errSyntax = -2741;
inline constexpr int errAuthorizationDenied = -60005;  // wrong administrator name or password

struct Result {
    bool succeeded = false;
    std::string text;          // the result's string value (empty on failure)
    int errorNumber = 0;       // NSAppleScriptErrorNumber on failure
    std::string errorMessage;  // NSAppleScriptErrorMessage on failure
};

Result execute(const std::string& source);

}  // namespace platform::AppleScript
