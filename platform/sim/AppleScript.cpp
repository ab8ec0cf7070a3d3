#include "platform/AppleScript.h"

#include <sstream>
#include <vector>

#include "AppleScriptScanner.h"
#include "InstalledApplications.h"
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

std::string trimmedTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

std::vector<std::string> nonEmptyLines(const std::string& source) {
    std::vector<std::string> lines;
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line))
        if (!AppleScriptScanner(line).atEnd()) lines.push_back(line);
    return lines;
}

// tell application "Finder" / POSIX path of (application file id "..." as alias) / end tell
Result finderApplicationPath(const std::vector<std::string>& lines) {
    if (lines.size() != 3) throw AppleScriptError{"Expected “end” or “end tell” but found end of script.", errSyntax};
    AppleScriptScanner tell(lines[0]);
    tell.expect("tell application");
    if (tell.stringLiteral() != "Finder" || !tell.atEnd())
        throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
    AppleScriptScanner body(lines[1]);
    body.expect("POSIX path of ( application file id");
    std::string identifier = body.stringLiteral();
    body.expect("as alias )");
    if (!body.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};
    AppleScriptScanner end(lines[2]);
    end.expect("end tell");
    if (!end.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};

    auto application = simmac::installedApplicationWithBundleIdentifier(identifier);
    if (!application)
        return failure(errCantGetObject, "Finder got an error: Can’t get application file id \"" + identifier + "\".");
    return success(simmac::applicationBundleFolder(*application).string() + "/");
}

// do shell script "..." [with administrator privileges]
Result doShellScript(std::string source) {
    AppleScriptScanner scanner(trimmedTrailingLineEnds(std::move(source)));
    scanner.expect("do shell script");
    std::string command = scanner.stringLiteral();
    bool privileged = scanner.accept("with administrator privileges");
    if (!scanner.atEnd()) throw AppleScriptError{"Expected end of line but found more script.", errSyntax};

    if (privileged) {
        std::shared_ptr<const Authorization::Ref> right;
        int status = Authorization::obtainRight(
            "system.privilege.admin",
            Authorization::kAuthorizationFlagInteractionAllowed | Authorization::kAuthorizationFlagExtendRights, &right);
        if (status == Authorization::errAuthorizationCanceled) return failure(errUserCanceled, "User canceled.");
        if (status != Authorization::errAuthorizationSuccess)
            return failure(errAuthorizationDenied, "The administrator user name or password was incorrect.");
    }
    Process::Result run = Process::run({"/bin/sh", {"-c", command}, privileged, false});
    if (run.launchError != 0) return failure(run.launchError, "sh: command not found");
    if (run.exitStatus != 0) {
        std::string message = trimmedTrailingLineEnds(run.error);
        return failure(run.exitStatus, message.empty() ? "The command exited with a non-zero status." : message);
    }
    std::string text = run.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    for (char& c : text)
        if (c == '\n') c = '\r';
    return success(std::move(text));
}

}  // namespace

Result execute(const std::string& source) {
    try {
        if (AppleScriptScanner(source).accept("do shell script")) return doShellScript(source);
        std::vector<std::string> lines = nonEmptyLines(source);
        if (!lines.empty() && AppleScriptScanner(lines[0]).accept("tell application")) return finderApplicationPath(lines);
        throw AppleScriptError{"A unknown token can’t go here.", -2740};
    } catch (const AppleScriptError& error) {
        return failure(error.number, error.text);
    }
}

}  // namespace platform::AppleScript
