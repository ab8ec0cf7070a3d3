// The wizard's side of the troubleshooting menu's revert and flush: its own state (phases,
// positions, the message view); the machine and the run-time context are ZVChangesReverter's.
#include <algorithm>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/ZVChangesReverter.h"
#include "Controllers/ZVMainWindowController.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "platform/MainLoop.h"

void ZVMainWindowController::revertChanges() {
    // The document is set once, when the window loads; this thread only reads it.
    std::shared_ptr<ZVCloudConfig> config = cloudConfig_;
    ZVChangesReverter::revertChanges(config);
    std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
    platform::MainLoop::post([weak] {
        if (auto self = weak.lock()) self->startFromBeginning();
    });
}

void ZVMainWindowController::flushOldCredentials() {
    if (isQuitting()) return;
    // A sign-on still polling would hand its code to an operation this flush drops.
    stopBrowserSignOn();
    state_.message = ZVLanguageResourceManager::shownText("IDS_RESETTING_CREDENTIALS");
    setCurrentView(ZVContentView::Message);
    changed();

    currentPhase_ = ZVWizardPhaseNone;
    auto position = std::find(phases_.begin(), phases_.end(), static_cast<int>(ZVWizardPhaseRunActions));
    nextPhaseIndex_ = static_cast<std::size_t>(position - phases_.begin());
    currentRunningOperationIndex_ = 0;
    operationsManager_->removeAllOperation();
    stopObservingOperation();
    lastError_.reset();
    // A question or prompt on screen is answered by the run that follows, not by the old one:
    // a question's state left behind would make the next Next skip the credentials operation.
    isPrompting_ = false;
    stopObservingPrompt();
    currentPromptHandler_.reset();
    pendingOperation_.reset();

    if (position == phases_.end()) {
        state_.message = ZVLanguageResourceManager::shownText("IDS_MESSAGE_USER_FLUSH_CREDENTIALS_FAILED");
        changed();
        return;
    }
    ++nextPhaseIndex_;
    currentPhase_ = ZVWizardPhaseRunActions;
    state_.progress = 1.0;

    ZVChangesReverter::flushCredentials(cloudConfig_);
    currentRunningOperationIndex_ = ZVChangesReverter::firstCredentialsActionIndex(cloudConfig_);

    state_.message = ZVLanguageResourceManager::shownText("IDS_RESETTING_CREDENTIALS_DONE");
    changed();
    proceedNextAction();
}
