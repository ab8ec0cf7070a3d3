/*
 * Grants administrator rights on the simulated Mac by asking an installed prompt handler for
 * credentials and checking them against the machine's description. obtainRight hands out a Ref on
 * success, and executeWithPrivileges needs such a Ref to start a tool. The handler, its closing
 * callback and the cancelled flag are shared between threads under one mutex, which is released
 * before either callback is called.
 */
#include "platform/Authorization.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "Machine.h"
#include "platform/Process.h"

namespace platform::Authorization {
namespace {

std::mutex gHandlerMutex;
PromptHandler gHandler;
std::function<void()> gCloseOpenPrompts;
// Stays set for later requests too, until allowPromptsAgainForTesting clears it.
bool gPromptsCancelled = false;  // cancelPrompts was called
std::atomic<int> gPromptCount{0};

// Missing or malformed user and group lists count as no administrator, not as an error.
bool isAdministrator(const nlohmann::json& m, const std::string& userName) {
    if (!m.contains("users") || !m["users"].is_array()) return false;
    for (const auto& user : m["users"]) {
        if (!user.is_object() || user.value("name", std::string()) != userName) continue;
        if (!user.contains("groups") || !user["groups"].is_array()) return false;
        for (const auto& group : user["groups"])
            if (group.is_string() && group.get<std::string>() == "admin") return true;
    }
    return false;
}

// Reads the machine's description at each answer. One stored password serves every administrator,
// so the name decides only whether the user is in the admin group.
bool credentialsAccepted(const Credentials& answer) {
    nlohmann::json m = simmac::machine();
    std::string stored = m.contains("adminPassword") && m["adminPassword"].is_string()
                             ? m["adminPassword"].get<std::string>()
                             : std::string();
    return isAdministrator(m, answer.userName) && simmac::verifyPassword(answer.password, stored);
}

// The launcher runs a script with root's rights: it must be the user's own plain file that no one
// else can change between its writing and its run.
bool scriptIsSafeToRun(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link. The checks
    // then use the open descriptor, so they describe the file that was opened even if the path is
    // replaced meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Write permission for group or others refuses the file: mode 0755 passes, 0775 does not.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ::close(fd);
    return ok;
}

bool isShell(const std::string& toolPath) {
    return toolPath == "/bin/sh" || toolPath == "/bin/bash" || toolPath == "/bin/zsh";
}

}  // namespace

void setPromptHandler(PromptHandler handler, std::function<void()> closeOpenPrompts) {
    std::lock_guard<std::mutex> guard(gHandlerMutex);
    gHandler = std::move(handler);
    gCloseOpenPrompts = std::move(closeOpenPrompts);
}

// The flag is set before the callback runs, so an answer returned by a prompt that is being closed
// is discarded in obtainRight. The callback is copied and called without the lock, because
// obtainRight takes the same mutex once its prompt returns.
void cancelPrompts() {
    std::function<void()> closeOpenPrompts;
    {
        std::lock_guard<std::mutex> guard(gHandlerMutex);
        gPromptsCancelled = true;
        closeOpenPrompts = gCloseOpenPrompts;
    }
    if (closeOpenPrompts) closeOpenPrompts();
}

bool promptsCancelled() {
    std::lock_guard<std::mutex> guard(gHandlerMutex);
    return gPromptsCancelled;
}

void allowPromptsAgainForTesting() {
    std::lock_guard<std::mutex> guard(gHandlerMutex);
    gPromptsCancelled = false;
}

int promptCount() {
    return gPromptCount.load();
}

void resetPromptCount() {
    gPromptCount = 0;
}

// Clears the output first, so every failure leaves the caller with a null reference. Without the
// interaction flag it is denied at once, with no prompt and no count.
int obtainRight(const std::string& right, int flags, std::shared_ptr<const Ref>* out) {
    if (out) out->reset();
    if ((flags & kAuthorizationFlagInteractionAllowed) == 0) return errAuthorizationDenied;
    PromptHandler handler;
    {
        std::lock_guard<std::mutex> guard(gHandlerMutex);
        if (gPromptsCancelled) return errAuthorizationCanceled;
        handler = gHandler;
    }
    // Counts requests that get as far as prompting, even when no handler is installed; such a
    // request then ends as cancelled, since there is no answer.
    ++gPromptCount;
    std::optional<Credentials> answer;
    // Called on a copy and without the lock: cancelPrompts must be able to take the mutex while a
    // prompt is open.
    if (handler) answer = handler(PromptRequest{right, simmac::loggedInUser()});
    {
        // An answer that comes in while the prompts are being cancelled authorizes nothing either.
        std::lock_guard<std::mutex> guard(gHandlerMutex);
        if (gPromptsCancelled) answer.reset();
    }
    if (!answer) return errAuthorizationCanceled;
    // One answer is checked per call; asking again after wrong credentials is up to the handler's
    // caller.
    if (!credentialsAccepted(*answer)) return errAuthorizationDenied;
    if (out) out->reset(new Ref(right));
    return errAuthorizationSuccess;
}

std::string statusDescription(int status) {
    switch (status) {
        case errAuthorizationSuccess:
            return "The operation completed successfully.";
        case errAuthorizationDenied:
            return "The authorization was denied.";
        case errAuthorizationCanceled:
            return "The authorization was canceled by the user.";
        case errAuthorizationToolExecuteFailure:
            return "The specified program could not be executed.";
        default:
            return "The operation couldn't be completed. (OSStatus error " + std::to_string(status) + ".)";
    }
}

PrivilegedResult executeWithPrivileges(const Ref& authorization, const std::string& toolPath,
                                       const std::vector<std::string>& args) {
    PrivilegedResult result;
    // A reference with an empty right authorizes nothing, so no program is started.
    if (authorization.right().empty()) {
        result.status = errAuthorizationDenied;
        return result;
    }
    // The first argument of a shell is taken as a script path unless it starts with '-'. For
    // example, /bin/sh with "/tmp/a.sh" has that file checked, while "-c" is an option and names
    // no file.
    if (isShell(toolPath) && !args.empty() && !args[0].empty() && args[0][0] != '-' &&
        !scriptIsSafeToRun(args[0])) {
        result.status = errAuthorizationToolExecuteFailure;
        return result;
    }
    Process::Request request{toolPath, args, /*privileged=*/true, /*mergeOutput=*/false};
    Process::Result run = Process::run(request);
    // Only a program that could not be started sets an error status here. One that ran and failed
    // is not told apart by its exit status, which is not copied to the result.
    if (run.launchError != 0) {
        result.status = errAuthorizationToolExecuteFailure;
        return result;
    }
    result.output = std::move(run.output);
    result.endedBySignal = run.endedBySignal;
    return result;
}

}  // namespace platform::Authorization
