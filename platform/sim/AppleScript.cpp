/*
 * Parses and runs a small set of AppleScript forms against the simulated Mac. execute tries the
 * shell form on the whole source first; otherwise it splits the source into lines and picks a
 * handler by the application that the tell line names. The handlers parse completely before they
 * act, so a script with a syntax error has no effect. Syntax errors travel as thrown
 * AppleScriptError values that execute turns into failed results, while problems met when running,
 * such as a missing application or a refused right, come back as failures directly.
 */
#include "platform/AppleScript.h"

#include <optional>
#include <sstream>
#include <vector>

#include "AppleScriptScanner.h"
#include "InstalledApplications.h"
#include "StandInBrowser.h"
#include "WorkspaceLog.h"
#include "platform/Authorization.h"
#include "platform/Process.h"

namespace platform::AppleScript {
namespace {

using simmac::AppleScriptError;
using simmac::AppleScriptScanner;

Result failure(int number, std::string message) {
    Result result;
    result.errorNumber = number;
    result.errorMessage = std::move(message);
    return result;
}

Result success(std::string text) {
    Result result;
    result.succeeded = true;
    result.text = std::move(text);
    return result;
}

// Strips spaces and tabs as well as line ends, but only at the end; leading white space stays.
std::string trimmedTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// A line of only spaces, tabs or carriage returns counts as empty. Kept lines are not trimmed, as
// the scanner skips indentation itself. The line counts the handlers check are therefore counts of
// non-blank lines.
std::vector<std::string> nonEmptyLines(const std::string& source) {
    std::vector<std::string> lines;
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line))
        if (!AppleScriptScanner(line).atEnd()) lines.push_back(line);
    return lines;
}

void expectEndTell(const std::string& line) {
    AppleScriptScanner end(line);
    end.expect("end tell");
    if (!end.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
}

// tell application "Finder" / POSIX path of (application file id "..." as alias) / end tell
Result finderApplicationPath(const std::vector<std::string>& lines) {
    // Exactly the tell line, one body line and the end tell line; blank lines are already gone.
    if (lines.size() != 3) throw AppleScriptError{"Expected “end” or “end tell” but found end of script.", errSyntax};
    AppleScriptScanner body(lines[1]);
    // The parentheses are words of their own here, and the scanner allows zero or more blanks
    // before each word, so "(application file id" matches as well as "( application file id".
    body.expect("POSIX path of ( application file id");
    std::string identifier = body.stringLiteral();
    body.expect("as alias )");
    if (!body.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
    expectEndTell(lines[2]);

    auto application = simmac::installedApplicationWithBundleIdentifier(identifier);
    if (!application)
        return failure(errCantGetObject, "Finder got an error: Can’t get application file id \"" + identifier + "\".");
    // The slash is added because AppleScript writes the POSIX path of a folder, which a bundle is,
    // with one at the end.
    return success(simmac::applicationBundleFolder(*application).string() + "/");
}

// tell application "Safari" / activate / open location "..." / end tell: the application is
// brought to the front and opens the location (a browser loads it; the stand-in browser for real).
// The commands are checked before any of them runs, as the script is compiled first.
Result applicationCommands(const std::string& name, const std::vector<std::string>& lines) {
    // A block with only the tell and end tell lines is accepted: it has no commands, yet the
    // application must still exist for it to succeed.
    if (lines.size() < 2) throw AppleScriptError{"Expected “end” or “end tell” but found end of script.", errSyntax};
    expectEndTell(lines.back());
    std::vector<std::optional<std::string>> commands;  // nil: activate; else the location to open
    // Skips the tell line at index 0 and the end tell line at the last index; with four lines, i
    // takes the values 1 and 2.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        AppleScriptScanner command(lines[i]);
        if (command.accept("activate")) {
            commands.push_back(std::nullopt);
        } else {
            command.expect("open location");
            commands.push_back(command.stringLiteral());
        }
        if (!command.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
    }
    // Looked up only after every command has parsed, so a bad command is reported as a syntax
    // error even when the application is missing too.
    auto application = simmac::installedApplicationNamed(name);
    if (!application) return failure(errCantGetObject, "Can’t get application \"" + name + "\".");
    // Runs in script order. Each request is logged under the name of the application found, and an
    // open location is logged before the browser is started.
    for (const auto& command : commands) {
        if (!command) {
            simmac::appendWorkspaceRequest({{"request", "activate"}, {"application", application->name}});
            continue;
        }
        simmac::appendWorkspaceRequest({{"request", "openLocation"}, {"application", application->name}, {"url", *command}});
        simmac::openInStandInBrowser(application->path, *command);
    }
    return success("");
}

// do shell script "..." [with administrator privileges]
Result doShellScript(std::string source) {
    // The source is scanned as one text, not line by line, so the string literal may span lines.
    // Line ends after the command must go first: the scanner does not skip '\n', and atEnd would
    // otherwise report more script.
    AppleScriptScanner scanner(trimmedTrailingLineEnds(std::move(source)));
    scanner.expect("do shell script");
    std::string command = scanner.stringLiteral();
    bool privileged = scanner.accept("with administrator privileges");
    if (!scanner.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};

    // The right is asked for before anything runs, and a cancelled prompt gets an error number of
    // its own so that callers can tell it from refused credentials. The reference only shows that
    // the right was granted; the run is told through its privileged flag.
    if (privileged) {
        std::shared_ptr<const Authorization::Ref> right;
        int status = Authorization::obtainRight(
            "system.privilege.admin",
            Authorization::kAuthorizationFlagInteractionAllowed | Authorization::kAuthorizationFlagExtendRights, &right);
        if (status == Authorization::errAuthorizationCanceled) return failure(errUserCanceled, "User canceled.");
        if (status != Authorization::errAuthorizationSuccess)
            return failure(errAuthorizationDenied, "The administrator user name or password was incorrect.");
    }
    // The last field keeps error output apart from normal output, since the two have different
    // uses below: one is the failure message, the other the script's result.
    Process::Result run = Process::run({"/bin/sh", {"-c", command}, privileged, false});
    if (run.launchError != 0) return failure(run.launchError, "sh: command not found");
    // The exit status becomes the error number: a command that prints "no" to standard error and
    // exits with 3 gives error 3 with the message "no". A silent failure gets the fixed text.
    if (run.exitStatus != 0) {
        std::string message = trimmedTrailingLineEnds(run.error);
        return failure(run.exitStatus, message.empty() ? "The command exited with a non-zero status." : message);
    }
    std::string text = run.output;
    // Drops one final newline only and turns the others into carriage returns, AppleScript's line
    // ends: "a\nb\n\n" becomes "a\rb\r".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    for (char& c : text)
        if (c == '\n') c = '\r';
    return success(std::move(text));
}

}  // namespace

Result execute(const std::string& source) {
    try {
        // This scanner is a throwaway that only tests the opening words; doShellScript scans the
        // source again from its start.
        if (AppleScriptScanner(source).accept("do shell script")) return doShellScript(source);
        std::vector<std::string> lines = nonEmptyLines(source);
        if (!lines.empty()) {
            AppleScriptScanner tell(lines[0]);
            if (tell.accept("tell application")) {
                std::string name = tell.stringLiteral();
                if (!tell.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
                // A Finder block can only ask for an application's path; activate or open location
                // inside it is a syntax error.
                return name == "Finder" ? finderApplicationPath(lines) : applicationCommands(name, lines);
            }
        }
        // Reached by an empty script and by one that starts with neither known form.
        throw AppleScriptError{"A unknown token can’t go here.", -2740};
    } catch (const AppleScriptError& error) {
        return failure(error.number, error.text);
    }
}

}  // namespace platform::AppleScript
