#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ZVBrowserSignOn.h"
#include "Controllers/ZVMainWindowState.h"
#include "Utils/ZVError.h"
#include "platform/NotificationCenter.h"

class ZVAction;
class ZVActionOperation;
class ZVActionOperationsManager;
class ZVCloudConfig;
class ZVOperationPromptBaseHandler;
class ZVFailureQuestion;
class ZVReportFailSuccessOperation;

// Wizard phases. There is no phase 2.
enum ZVWizardPhase : int {
    ZVWizardPhaseNone = 0,
    ZVWizardPhaseWelcome = 1,
    ZVWizardPhaseRunActions = 3,
    ZVWizardPhaseResult = 4,
};

// The main window's controller: loads the configuration document when its window is loaded,
// then walks the wizard (welcome text, running the document's actions one at a time, result).
// It holds everything the window shows (ZVMainWindowState) and decides what each press of Next
// and Cancel means by the button's current title; a view only draws the state and forwards
// clicks. Main thread only.
class ZVMainWindowController : public std::enable_shared_from_this<ZVMainWindowController> {
public:
    // Makes the operation manager and arms the first enable-Wi-Fi operation's adapter check.
    ZVMainWindowController();
    ~ZVMainWindowController();
    ZVMainWindowController(const ZVMainWindowController&) = delete;
    ZVMainWindowController& operator=(const ZVMainWindowController&) = delete;

    // ---- the window ----
    // Loads the window once ("MainWindow"): the document is read and the wizard starts.
    void loadWindowIfNeeded();
    void showWindow();
    void center();
    // Closes the window; the application then quits (see setWindowWillCloseHandler).
    void closeWindow();
    const ZVMainWindowState& state() const { return state_; }
    // Called after every change of the window's state.
    void setStateObserver(std::function<void()> observer) { stateObserver_ = std::move(observer); }
    // Called once when the window closes, by a button or by the window's close control.
    void setWindowWillCloseHandler(std::function<void()> handler) { windowWillClose_ = std::move(handler); }
    // The window's close control.
    void windowShouldClose() { closeWindow(); }
    // The window has closed and the application is quitting: while it waits for the work under
    // way to end, the run goes no further (no next action, question, result page or start over).
    bool isQuitting() const { return windowClosed_; }
    // A link label was clicked: open its target with the default handler.
    void openLink(const std::string& url);

    // ---- document loading ----
    void awakeFromNib();
    void localizeComponents();
    const std::shared_ptr<ZVCloudConfig>& cloudConfig() const { return cloudConfig_; }
    void setCloudConfig(std::shared_ptr<ZVCloudConfig> config) { cloudConfig_ = std::move(config); }

    // ---- the wizard ----
    void preparePhases();
    void proceedNextSetup();
    void proceedNextPhase();
    void setPhase(int phase);
    void proceedNextAction();
    void runAction(const std::shared_ptr<ZVAction>& action);
    void runOperation(const std::shared_ptr<ZVActionOperation>& operation);
    void operationStatusStringDidChange(const platform::Notification& notification);
    void installPromptHandler(const std::shared_ptr<ZVOperationPromptBaseHandler>& handler);
    void setCurrentView(ZVContentView view, std::shared_ptr<ZVOperationPromptBaseHandler> prompt = nullptr);
    void updateButtons();

    // The manager's callback for every action operation.
    void operationFinished(const std::shared_ptr<ZVActionOperation>& operation);

    // ---- the buttons ----
    // What a press means is decided by the button's current title.
    void nextAction();
    void cancelAction();
    void nextActionRunOperation();
    // Runs the actions again from the first one.
    void retry();
    // The troubleshooting menu's start over: drops what is queued and builds the wizard again
    // from the document already loaded.
    void startFromBeginning();

    // ---- troubleshooting: revert changes and flush old credentials ----
    // Undoes what the run changed on the machine and forgets its credentials (ZVChangesReverter),
    // on the caller's thread (the menu command's own: it runs scripts), then queues
    // startFromBeginning for the main thread.
    void revertChanges();
    // Main thread: forgets the run's credentials with their 802.1X passwords and resumes the run at
    // the first credentials action, which asks for them again; without one, at the result page.
    void flushOldCredentials();

    // ---- the result page ----
    // Queues the final result report (unless the run ended with a failure under a rule other than 0).
    void sendFinalReport();
    void reportFailSuccessOperationFinished(const std::shared_ptr<ZVActionOperation>& operation);
    // The reports handed to the operation manager (final reports, the report action's device
    // report) that have not finished yet: quitting lets them end first.
    std::vector<std::shared_ptr<ZVActionOperation>> reportsInFlight() const;
    // The application's will-terminate notification: on the result page, opens the
    // organization's success or failure page.
    void appWillTerminate(const platform::Notification& notification);

    // Makes the operation for an action (the operation factory); tests put their own in place.
    using OperationFactory = std::function<std::shared_ptr<ZVActionOperation>(const std::shared_ptr<ZVAction>&,
                                                                              const std::shared_ptr<ZVCloudConfig>&)>;
    static void setOperationFactoryForTesting(OperationFactory factory);

    // ---- state read by others (reports, tests) ----
    int currentPhase() const { return currentPhase_; }
    const std::vector<int>& phases() const { return phases_; }
    std::size_t nextPhaseIndex() const { return nextPhaseIndex_; }
    std::size_t currentRunningOperationIndex() const { return currentRunningOperationIndex_; }
    const std::shared_ptr<ZVAction>& currentAction() const { return currentAction_; }

    // ---- event reports, posted at once (the main thread waits for the reply) ----
    void JsonGenerationUserCancelled();
    void JsonGenerationSysCheckAntivirus();
    void JsonGenerationTimeSync();
    // Whether an action signs on in the browser: a credentials action with a credential of type 2.
    static bool usesBrowserSignOn(const std::shared_ptr<ZVAction>& action);
    const std::shared_ptr<ZVActionOperation>& pendingOperation() const { return pendingOperation_; }
    // The browser sign-on (authCode, resultBrowser and the poll timer scanWebTitleTimer live in it).
    // Whatever starts the wizard over stops it, so a late title can no longer count.
    ZVBrowserSignOn& browserSignOn() { return browserSignOn_; }
    void stopBrowserSignOn() { browserSignOn_.stop(); }
    const std::shared_ptr<ZVOperationPromptBaseHandler>& currentPromptHandler() const { return currentPromptHandler_; }
    std::optional<long> lastOperationType() const { return lastOperationType_; }
    void setLastOperationType(std::optional<long> type) { lastOperationType_ = type; }
    const ZVErrorPtr& lastError() const { return lastError_; }
    const ZVErrorPtr& ignoredError() const { return ignoredError_; }
    const std::shared_ptr<ZVActionOperationsManager>& operationsManager() const { return operationsManager_; }
    const std::shared_ptr<ZVAction>& lastFailedAction() const { return lastFailedAction_; }
    std::optional<long> lastFailedActionType() const { return lastFailedActionType_; }
    const std::shared_ptr<ZVActionOperation>& lastOperation() const { return lastOperation_; }
    bool isPrompting() const { return isPrompting_; }
    int continueFlag() const { return continueFlag_; }
    int continueButtonAction() const { return continueButtonAction_; }
    bool isTimeCheck() const { return isTimeCheck_; }
    const std::shared_ptr<ZVReportFailSuccessOperation>& reportOperation() const { return reportOperation_; }

private:
    static OperationFactory operationFactory();
    void changed();
    // Start over begins a run that reports as the first run of the process does: nothing an
    // earlier run decided or reported is left for it. What the runs hand on to revert and flush
    // (the run-time context) stays, as does the machine's own state.
    void forgetEarlierOutcome();
    void showResultPage();
    void stopObservingOperation();
    void stopObservingPrompt();
    void askQuestion(const ZVFailureQuestion& question);
    void keepUntilSent(const std::shared_ptr<ZVActionOperation>& report);
    // Cleans up the operation kept for the answer of a question and lets it go.
    void cleanUpLastOperation();
    // Titles of the pending prompt, put back after the buttons were titled by phase.
    void reapplyPendingPromptTitles();
    // The browser sign-on of a credentials action (the operation stays pending until it succeeds).
    void OAuthWebView();

    ZVMainWindowState state_;
    std::function<void()> stateObserver_;
    std::function<void()> windowWillClose_;
    bool windowLoaded_ = false;
    bool windowClosed_ = false;

    std::shared_ptr<ZVActionOperationsManager> operationsManager_;
    std::shared_ptr<ZVCloudConfig> cloudConfig_;
    std::vector<int> phases_;
    std::size_t nextPhaseIndex_ = 0;
    int currentPhase_ = ZVWizardPhaseNone;
    std::size_t currentRunningOperationIndex_ = 0;
    std::shared_ptr<ZVAction> currentAction_;
    std::shared_ptr<ZVActionOperation> pendingOperation_;
    std::shared_ptr<ZVOperationPromptBaseHandler> currentPromptHandler_;
    std::optional<long> lastOperationType_;
    ZVErrorPtr lastError_;
    ZVErrorPtr ignoredError_;
    std::shared_ptr<ZVAction> lastFailedAction_;
    std::optional<long> lastFailedActionType_;
    std::shared_ptr<ZVActionOperation> lastOperation_;
    bool isPrompting_ = false;
    int continueFlag_ = 0;
    int continueButtonAction_ = 0;
    bool isTimeCheck_ = false;
    std::shared_ptr<ZVReportFailSuccessOperation> reportOperation_;
    // Every report queued and not yet seen finished (a start over leaves them: they still post).
    std::vector<std::shared_ptr<ZVActionOperation>> reportsSent_;
    ZVBrowserSignOn browserSignOn_;

    std::optional<platform::NotificationCenter::ObserverId> statusObserver_;
    std::function<void()> stopObservingPromptEnabled_;
    std::optional<platform::NotificationCenter::ObserverId> willTerminateObserver_;
};
