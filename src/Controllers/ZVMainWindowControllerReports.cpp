// The wizard's event reports: built and posted on the spot, outside the operation queue.
#include "Controllers/ZVMainWindowController.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Requests/ZVEventReport.h"

// A null action, or one of another kind, makes the cast yield null and so gives false.
bool ZVMainWindowController::usesBrowserSignOn(const std::shared_ptr<ZVAction>& action) {
    auto credentialsAction = std::dynamic_pointer_cast<ZVCredentialsAction>(action);
    if (!credentialsAction || !credentialsAction->credentials()) return false;
    // One match anywhere is enough, and null entries are skipped: types 1, null, 2 return true at
    // the third.
    for (const auto& credentials : *credentialsAction->credentials())
        if (credentials && credentials->type() == 2) return true;
    return false;
}

void ZVMainWindowController::JsonGenerationUserCancelled() {
    // Without a document nothing is sent. Before any action has run, currentAction_ is null and
    // the flag is simply false.
    if (cloudConfig_) ZVEventReport::sendUserCancelled(*cloudConfig_, usesBrowserSignOn(currentAction_));
}

void ZVMainWindowController::JsonGenerationSysCheckAntivirus() {
    if (cloudConfig_) ZVEventReport::sendSysCheckAntivirus(*cloudConfig_, usesBrowserSignOn(currentAction_));
}

void ZVMainWindowController::JsonGenerationTimeSync() {
    // Takes no sign-on flag, so the current action has no bearing on this report.
    if (cloudConfig_) ZVEventReport::sendTimeSync(*cloudConfig_);
}
