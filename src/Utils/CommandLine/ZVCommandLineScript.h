#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVError.h"

// Runs one shell script through "/bin/sh": written to a file in the run's temporary folder, run as
// the user (no authorization) or as root (with the run's authorization), waited for, and deleted.
//
// A user run's error is ("ScriptExecutionDomain", 0) whenever the script wrote anything to standard
// error; its exit status is never looked at. A root run's error is set only when the launch fails
// (code = the launch status); its standard error is not captured. Either run ended by a signal (a
// quit cut it off) fails with ("ScriptExecutionDomain", 128 + the signal), logged as such.
class ZVCommandLineScript {
public:
    ZVCommandLineScript(std::string scriptBody, ZVAuthorization authorization);

    void execute();

    // Standard output of the last run; nil before a run, after a failed root launch and when the
    // script file could not be written.
    const std::optional<std::string>& output() const { return output_; }
    // The last failure; a second run does not clear an earlier run's error.
    const ZVErrorPtr& error() const { return error_; }

    // Runs a program as the user with an argument list (values the shell must never see: passwords,
    // names from documents or certificates), with the user-run rules for output and error.
    struct Result {
        std::optional<std::string> output;
        ZVErrorPtr error;
    };
    static Result runProgram(const std::string& path, const std::vector<std::string>& args);

    // The text as one single-quoted shell word, for values that must reach a script line literally.
    static std::string quotedArgument(const std::string& text);
    // The text as one AppleScript string literal, quotes included: backslash and double quote
    // escaped, line ends as \n and \r so each statement of a script stays on one line.
    static std::string appleScriptStringLiteral(const std::string& text);

private:
    std::optional<std::string> writeScriptFile();
    void runAsUser(const std::string& path);
    void runAsRoot(const std::string& path);
    static void removeScriptFile(const std::string& path);

    std::string scriptBody_;
    ZVAuthorization authorization_;
    std::optional<std::string> output_;
    ZVErrorPtr error_;
};
