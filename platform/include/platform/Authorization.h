#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Administrator authorization and privileged launches on the simulated Mac.
//
// Asking for a right shows the administrator prompt through a handler: the UI installs one that
// asks the user, tests install one with a scripted answer. With no handler installed the prompt is
// cancelled. The answer is checked against the machine's administrators and their stored password
// hash. A privileged launch runs the tool as the same user with SIMMAC_PRIVILEGED=1, which the
// stand-in tools take as root.
namespace platform::Authorization {

inline constexpr int errAuthorizationSuccess = 0;
inline constexpr int errAuthorizationDenied = -60005;
inline constexpr int errAuthorizationCanceled = -60006;
inline constexpr int errAuthorizationToolExecuteFailure = -60008;

// Flags of a rights request.
inline constexpr int kAuthorizationFlagInteractionAllowed = 1;
inline constexpr int kAuthorizationFlagExtendRights = 2;
inline constexpr int kAuthorizationFlagPreAuthorize = 16;

struct Credentials {
    std::string userName;
    std::string password;
};

struct PromptRequest {
    std::string right;            // "system.privilege.admin"
    std::string defaultUserName;  // the logged-in user, pre-filled
};

// nullopt = the user cancelled.
using PromptHandler = std::function<std::optional<Credentials>(const PromptRequest&)>;
// `closeOpenPrompts` (any thread) closes the prompts the handler shows at that moment as their
// Cancel does, so that each handler call under way returns nullopt soon after.
void setPromptHandler(PromptHandler handler, std::function<void()> closeOpenPrompts = {});

// The application is quitting from outside (a log-out, kill, Ctrl-C): every prompt still waiting
// for the user is answered as its Cancel answers it, and every later request is cancelled without
// asking, so that nothing more is authorized and no work waits for an answer that never comes.
void cancelPrompts();
// Whether cancelPrompts was called: a handler checks it before it shows a prompt, so that a
// prompt shown just after the cancellation is not left waiting.
bool promptsCancelled();
// Tests: requests ask again.
void allowPromptsAgainForTesting();

// How many times the prompt was shown in this process (tests reset it).
int promptCount();
void resetPromptCount();

// An obtained right. Only obtainRight makes one.
class Ref {
public:
    const std::string& right() const { return right_; }

private:
    friend int obtainRight(const std::string&, int, std::shared_ptr<const Ref>*);
    explicit Ref(std::string right) : right_(std::move(right)) {}
    std::string right_;
};

// Asks for the right (showing the prompt when interaction is allowed). On success *out holds the
// right and the result is errAuthorizationSuccess; otherwise a status above and *out is null.
int obtainRight(const std::string& right, int flags, std::shared_ptr<const Ref>* out);

// The system's description of a status ("The authorization was canceled by the user.").
std::string statusDescription(int status);

struct PrivilegedResult {
    int status = errAuthorizationSuccess;
    std::string output;  // the tool's standard output; its standard error is not captured
    int endedBySignal = 0;  // the signal that ended the tool; 0 when it exited
};

// Runs the tool with the right. A shell started with a script file refuses a script that is not a
// plain file owned by the user or that others may write to (errAuthorizationToolExecuteFailure).
PrivilegedResult executeWithPrivileges(const Ref& authorization, const std::string& toolPath,
                                       const std::vector<std::string>& args);

}  // namespace platform::Authorization
