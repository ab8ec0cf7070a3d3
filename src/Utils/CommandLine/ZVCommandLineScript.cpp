/*
 * Runs shell scripts and programs, and quotes text for use in scripts. execute writes the body to
 * a fresh file, runs it as the user or, with an authorization, as root, then deletes the file;
 * output_ and error_ carry the outcome to the accessors. A user run goes through runProgram, which
 * can also be called alone, while a root run goes through the platform's privileged launch. Before
 * a root run the process's TMPDIR may be changed, and it is not set back afterwards.
 */
#include "Utils/CommandLine/ZVCommandLineScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Process.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptExecutionDomain = "ScriptExecutionDomain";

// A program ended by a signal (the quit cut it off) did not do its work, whatever it printed.
ZVErrorPtr endedBySignalError(int signal, const std::string& path) {
    ZVNSLog("WARNING: %@ was ended by signal %d before it ended by itself", path, signal);
    // The code follows the shell's convention: signal 15 gives 143 and signal 9 gives 137.
    return ZVMakeError(kScriptExecutionDomain, 128 + signal,
                       {{"message", ZVStringWithFormat("ended by signal %d", signal)}, {"path", path}});
}

ZVErrorPtr errnoError(int code, const std::string& path) {
    return ZVMakeError("NSPOSIXErrorDomain", code, {{"message", std::strerror(code)}, {"path", path}});
}

bool canCreateTemporaryFileIn(const std::string& folder) {
    // An empty folder name is tested as /tmp. mkstemp replaces the X's in the string itself, so
    // pattern names the real file when it is unlinked.
    std::string pattern = (fs::path(folder.empty() ? "/tmp" : folder) / "tmp.XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

// The privileged launch needs a usable temporary folder. TMPDIR is process-wide and read by other
// threads' runs, so the check and any change happen under one lock.
std::mutex gTemporaryFolderMutex;

void makeSureTemporaryFileCanBeCreated() {
    std::lock_guard<std::mutex> guard(gTemporaryFolderMutex);
    std::string tmpdir = platform::ProcessInfo::environmentValue("TMPDIR").value_or("");
    ZVNSLog("%@", tmpdir);
    // A usable folder leaves TMPDIR untouched, even when it was empty and /tmp was the one tested.
    if (canCreateTemporaryFileIn(tmpdir)) return;
    ZVNSLog("tmpfile failed. Trying again with NSTemporaryDirectory()");
    std::string systemTemp = platform::ProcessInfo::temporaryDirectory();
    // TMPDIR is set before the candidate is tested, so when each of them fails it is left at the
    // home folder.
    platform::ProcessInfo::setEnvironmentValue("TMPDIR", systemTemp);
    if (canCreateTemporaryFileIn(systemTemp)) return;
    ZVNSLog("tmpfile failed. Trying again with NSHomeDirectory()");
    std::string home = ZVExtensions::userHomeDirectoryPath();
    platform::ProcessInfo::setEnvironmentValue("TMPDIR", home);
    if (canCreateTemporaryFileIn(home)) return;
    ZVNSLog("WARNING: tmpfile failed. AuthorizationExecuteWithPrivileges will fail");
}

}  // namespace

ZVCommandLineScript::ZVCommandLineScript(std::string scriptBody, ZVAuthorization authorization)
    : scriptBody_(std::move(scriptBody)), authorization_(std::move(authorization)) {}

void ZVCommandLineScript::execute() {
    if (authorization_) makeSureTemporaryFileCanBeCreated();
    std::optional<std::string> path = writeScriptFile();
    // Without a file nothing is run and nothing needs deleting; writeScriptFile has already set
    // error_.
    if (!path) return;
    if (authorization_)
        runAsRoot(*path);
    else
        runAsUser(*path);
    removeScriptFile(*path);
}

// A fresh file only this user can read: it may hold what the script is about to hand to a tool,
// and a root run must not be redirected through a planted link.
std::optional<std::string> ZVCommandLineScript::writeScriptFile() {
    std::string path = (fs::path(ZVExtensions::tempDirectoryPath()) /
                        ZVStringWithFormat("%@.sh", ZVExtensions::randomUUID()))
                           .string();
    // /bin/sh reads the file named as its argument, so mode 0600 without an execute bit is enough.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errnoError(errno, path);
        return std::nullopt;
    }
    const char* data = scriptBody_.data();
    size_t left = scriptBody_.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The code is taken before close and unlink, which may overwrite errno. A write of 0
            // bytes sets no errno, so EIO is used for it.
            int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            error_ = errnoError(code, path);
            return std::nullopt;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

void ZVCommandLineScript::runAsUser(const std::string& path) {
    Result result = runProgram("/bin/sh", {path});
    output_ = std::move(result.output);
    if (result.error) error_ = result.error;
}

void ZVCommandLineScript::runAsRoot(const std::string& path) {
    // authorization_ is dereferenced here, so this may run only when one is set, as execute makes
    // sure.
    platform::Authorization::PrivilegedResult result =
        platform::Authorization::executeWithPrivileges(*authorization_, "/bin/sh", {path});
    if (result.status != platform::Authorization::errAuthorizationSuccess) {
        error_ = ZVMakeError(kScriptExecutionDomain, result.status);
        if (result.status == platform::Authorization::errAuthorizationToolExecuteFailure)
            ZVNSLog("Unrecognized error from SF");
        // Drops the output of an earlier run, which would otherwise look like this one's.
        output_ = std::nullopt;
        return;
    }
    if (result.endedBySignal != 0) error_ = endedBySignalError(result.endedBySignal, path);
    output_ = std::move(result.output);
}

void ZVCommandLineScript::removeScriptFile(const std::string& path) {
    std::error_code ec;
    // A file that is already gone is no error to fs::remove, so it gives no warning.
    fs::remove(path, ec);
    if (ec) ZVNSLog("WARNING: script removing failed with error %@", errnoError(ec.value(), path));
}

ZVCommandLineScript::Result ZVCommandLineScript::runProgram(const std::string& path,
                                                           const std::vector<std::string>& args) {
    Result result;
    platform::Process::Result run = platform::Process::run({path, args, false, false});
    if (run.launchError != 0) {
        // A program that could not be launched leaves output absent, which callers can tell from
        // the empty text of one that printed nothing.
        result.error = ZVMakeError(kScriptExecutionDomain, run.launchError,
                                   {{"message", std::strerror(run.launchError)}, {"path", path}});
        return result;
    }
    result.output = std::move(run.output);
    // A signal outranks text on standard error: a program that printed there and was then ended by
    // signal 15 gets code 143, not 0.
    if (run.endedBySignal != 0) {
        // For a script the useful name is the script's, not the shell's: "/bin/sh" with the
        // argument "/x/a.sh" is reported as "/x/a.sh".
        const std::string& named = args.empty() || path != "/bin/sh" ? path : args.front();
        result.error = endedBySignalError(run.endedBySignal, named);
    } else if (!run.error.empty()) {
        // The output set above stays beside this error, so a program that merely printed a warning
        // still delivers its text.
        result.error = ZVMakeError(kScriptExecutionDomain, 0);
    }
    return result;
}

std::string ZVCommandLineScript::quotedArgument(const std::string& text) {
    // Within single quotes the shell takes everything literally up to the next single quote. Each
    // quote in the text therefore closes the word, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s', and an empty text becomes ''.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

std::string ZVCommandLineScript::appleScriptStringLiteral(const std::string& text) {
    // A single pass over the input keeps the added backslashes from being escaped again: the three
    // characters a"b become the six characters "a\"b".
    std::string literal = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': literal += "\\\\"; break;
            case '"': literal += "\\\""; break;
            case '\n': literal += "\\n"; break;
            case '\r': literal += "\\r"; break;
            default: literal += c; break;
        }
    }
    literal += '"';
    return literal;
}
