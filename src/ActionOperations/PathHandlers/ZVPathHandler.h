#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utils/ZVError.h"

// Errors of the handlers: a launch inside a container failed ("caused_by": that error's text).
inline constexpr char ZVDMGPathHandlerDomain[] = "ZVDMGPathHandlerDomain";
inline constexpr long ZVPathHandlerLaunchFailedCode = -144;

// Launches one installer file (disk image, package, zip archive, application or anything else)
// and remembers what it did so that a clean-up can undo it. Container kinds launch their entries
// through further handlers (childHandlers). Every command runs as the user through the
// shell-script runner; paths and parameters reach the command text only as single-quoted words.
class ZVPathHandler {
public:
    // Keeps both, then rewrites the parameters (resolveArgumentsPaths).
    ZVPathHandler(std::string path, std::string parameters);
    virtual ~ZVPathHandler() = default;
    ZVPathHandler(const ZVPathHandler&) = delete;
    ZVPathHandler& operator=(const ZVPathHandler&) = delete;

    // Tokens naming a file of the application's resources become that file's full path in
    // double quotes; the others stay. Logs "Parameters now are \n%@".
    void resolveArgumentsPaths();
    // Null on success. The base launches nothing.
    virtual ZVErrorPtr launchPath();
    // Undoes the handler's own work (subclasses), then cleans up every child, in order.
    virtual void performCleanup();
    // Launches every entry of the folder (names beginning with "." skipped) through a new child
    // handler. Null when the folder is missing or every launch succeeded; otherwise -144 with
    // the last failure as its cause.
    ZVErrorPtr proceedFolder(const std::string& folder);

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& parameters() const { return parameters_; }
    void setParameters(std::string parameters) { parameters_ = std::move(parameters); }
    const std::vector<std::shared_ptr<ZVPathHandler>>& childHandlers() const { return childHandlers_; }

    // The error that wraps a failed launch inside a container.
    static ZVErrorPtr launchFailedError(const ZVErrorPtr& cause);

protected:
    // The walk of proceedFolder; an entry named `skippedFolder` that is a folder is left out.
    ZVErrorPtr proceedFolder(const std::string& folder, const std::optional<std::string>& skippedFolder);

    // Runs one command line as the user; the output and the runner's error.
    struct CommandResult {
        std::string output;
        ZVErrorPtr error;
    };
    static CommandResult runCommand(const std::string& commandLine);
    // The text as one single-quoted shell word.
    static std::string quoted(const std::string& text);

private:
    std::string path_;
    std::string parameters_;
    std::vector<std::shared_ptr<ZVPathHandler>> childHandlers_;
};
