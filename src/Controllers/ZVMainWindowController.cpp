/*
 * Drives a wizard through a list of phases and, inside the run phase, through the document's
 * actions. proceedNextPhase and proceedNextAction move two indexes forward; an action becomes an
 * operation that is queued at once or parked in pendingOperation_ until Next is pressed.
 * operationFinished then decides through a ZVFailureQuestion whether to go on, ask or show the
 * result. state_ is both output and input: changed() announces it to the observer, and the button
 * handlers choose their path by the titles it holds. retry and startFromBeginning rewind the
 * indexes and enter the phases again.
 */
#include "Controllers/ZVMainWindowController.h"

#include <algorithm>
#include <filesystem>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/ZVActionOperationsManager.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVTimeCheckActionOperation.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"
#include "Controllers/ZVFailureQuestion.h"
#include "Controllers/ZVResultPage.h"
#include "Controllers/ZVImageFile.h"
#include "Controllers/ZVWizardFlags.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/ZVActionsContext.h"
#include "Requests/ZVReportFailSuccessOperation.h"
#include "Requests/ZVSendRequestOperation.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Parser/ZVDocumentLoader.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocumentFileName = "Tornvale.cloudconfig";
constexpr const char* kLogoFileName = "logo.png";
constexpr const char* kWillTerminateNotification = "NSApplicationWillTerminateNotification";

bool somethingExistsAt(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. Such a link in
    // the external folder is chosen over the bundled document and then fails to load.
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

namespace {

ZVMainWindowController::OperationFactory& operationFactoryOverride() {
    // A function-local static is built on first use, so setting a factory does not depend on the
    // order in which globals are initialized.
    static ZVMainWindowController::OperationFactory factory;
    return factory;
}

}  // namespace

void ZVMainWindowController::setOperationFactoryForTesting(OperationFactory factory) {
    operationFactoryOverride() = std::move(factory);
}

ZVMainWindowController::OperationFactory ZVMainWindowController::operationFactory() {
    // An empty std::function tests false, so setting an empty factory brings back the ordinary
    // one.
    if (operationFactoryOverride()) return operationFactoryOverride();
    return [](const std::shared_ptr<ZVAction>& action, const std::shared_ptr<ZVCloudConfig>& config) {
        return ZVOperationFactory::operationWithAction(action, config);
    };
}


ZVMainWindowController::ZVMainWindowController()
    : operationsManager_(std::make_shared<ZVActionOperationsManager>()) {
    addWLANwirelessAdapterFlag = 1;
    state_.cancelButton.title = "";
}

ZVMainWindowController::~ZVMainWindowController() {
    // The callbacks hold weak references and would do nothing once the controller is gone; the
    // registrations themselves are still taken back here.
    stopObservingOperation();
    stopObservingPrompt();
    if (willTerminateObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*willTerminateObserver_);
}

void ZVMainWindowController::changed() {
    if (stateObserver_) stateObserver_();
}

// ---- the window ---------------------------------------------------------------------------

void ZVMainWindowController::loadWindowIfNeeded() {
    if (windowLoaded_) return;
    // Set before loading, because awakeFromNib notifies the state observer, and an observer that
    // calls showWindow or center would otherwise load everything a second time.
    windowLoaded_ = true;
    awakeFromNib();
}

void ZVMainWindowController::showWindow() {
    loadWindowIfNeeded();
    state_.windowVisible = true;
    changed();
}

void ZVMainWindowController::center() {
    loadWindowIfNeeded();
    state_.windowCentered = true;
    changed();
}

void ZVMainWindowController::closeWindow() {
    if (windowClosed_) return;
    // Set before the notifications below, so a callback that closes the window again returns at
    // once and windowWillClose_ runs a single time.
    windowClosed_ = true;
    // The application quits: the run goes no further (see isQuitting).
    browserSignOn_.stop();
    state_.windowVisible = false;
    changed();
    if (windowWillClose_) windowWillClose_();
}

void ZVMainWindowController::openLink(const std::string& url) {
    platform::Workspace::openURL(url);
}

// ---- document loading ---------------------------------------------------------------------

void ZVMainWindowController::awakeFromNib() {
    std::string external = ZVExtensions::externalResourcesPath();
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "looking for xml in %@", external);

    fs::path documentPath = fs::path(external) / kDocumentFileName;
    std::optional<fs::path> path = documentPath;
    // The external document wins by existing, not by being readable: if it is there but cannot be
    // parsed, the bundled one is not tried. With neither present, `path` is empty and no
    // configuration is loaded.
    if (!somethingExistsAt(documentPath)) {
        fs::path bundled = fs::path(platform::Bundle::resourcePath()) / kDocumentFileName;
        path = somethingExistsAt(bundled) ? std::optional<fs::path>(bundled) : std::nullopt;
    }

    // A signed document is unwrapped to its content; anything that does not verify is parsed as
    // it was read, so a plain XML document works unchanged.
    std::shared_ptr<ZVCloudConfig> config;
    if (path) config = ZVDocumentLoader::loadDocumentAtPath(path->string());
    if (!config) ZVUtils::TVLLOG(MyTNLogLevelError, "Parsing failed");
    // Kept even when null; preparePhases then leaves out the welcome page and the other two phases
    // still follow.
    cloudConfig_ = config;

    // The texts must be loaded first, since both calls below read captions and button titles from
    // them.
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(cloudConfig_);
    localizeComponents();
    // Without a welcome page this already starts the first action, before the logo and the
    // termination observer below are set up.
    proceedNextSetup();

    fs::path logo = fs::path(external) / kLogoFileName;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "looking for logo in: %@", logo.string());
    std::string logoPath;
    if (somethingExistsAt(logo)) {
        if (ZVImageFile::isLoadableImage(logo.string())) {
            logoPath = logo.string();
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "External logo image loaded");
        } else {
            ZVUtils::TVLLOG(MyTNLogLevelError, "Could not load external logo");
        }
    }
    // Reached both when there is no external logo and when it was refused. If the bundled one is
    // refused too, the path stays empty.
    if (logoPath.empty()) {
        fs::path bundled = fs::path(platform::Bundle::resourcePath()) / kLogoFileName;
        if (ZVImageFile::isLoadableImage(bundled.string())) logoPath = bundled.string();
    }
    state_.logoPath = logoPath;
    changed();

    if (!willTerminateObserver_) {
        // weak_from_this gives an empty pointer until a shared_ptr owns the controller, which is
        // not yet so in the constructor; an observer registered there could not reach it.
        std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
        willTerminateObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            kWillTerminateNotification, nullptr, [weak](const platform::Notification& notification) {
                if (auto self = weak.lock()) self->appWillTerminate(notification);
            });
    }
}

void ZVMainWindowController::localizeComponents() {
    state_.configureCaption = ZVLanguageResourceManager::shownText("IDS_CAPTION_CONFIGURE");
    state_.authenticateCaption = ZVLanguageResourceManager::shownText("IDS_CAPTION_AUTHENTICATE");
    state_.joinedCaption = ZVLanguageResourceManager::shownText("IDS_CAPTION_JOINED");
    updateButtons();
}

// ---- phases -------------------------------------------------------------------------------

void ZVMainWindowController::preparePhases() {
    // Rebuilt from nothing, so a new start does not append a second set. The list is welcome, run,
    // result or just run, result, and retry looks up the run phase instead of assuming its index.
    phases_.clear();
    auto configuration = cloudConfig_ ? cloudConfig_->deviceConfigurations() : nullptr;
    if (configuration && configuration->showWelcomeScreen()) phases_.push_back(ZVWizardPhaseWelcome);
    phases_.push_back(ZVWizardPhaseRunActions);
    phases_.push_back(ZVWizardPhaseResult);
}

void ZVMainWindowController::proceedNextSetup() {
    preparePhases();
    proceedNextPhase();

    state_.backgroundColor = "white";
    state_.help.hidden = true;
    state_.messageURL.hidden = true;
    // An empty text means the document offers no help page, and the link stays hidden.
    std::string helpURL = ZVLanguageResourceManager::shownText("IDS_URL_HELP");
    if (!helpURL.empty()) {
        state_.help.hidden = false;
        state_.help.text = ZVLanguageResourceManager::shownText("IDS_HELP");
        state_.help.url = helpURL;
    }
    changed();
}

void ZVMainWindowController::proceedNextPhase() {
    // After the last phase there is nothing to enter, and the call has no effect.
    if (nextPhaseIndex_ >= phases_.size()) return;
    int phase = phases_[nextPhaseIndex_];
    // Advanced before the phase is entered: a phase that ends at once leads to the next one.
    ++nextPhaseIndex_;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "starting next phase %d", phase);
    setPhase(phase);
}

void ZVMainWindowController::setPhase(int phase) {
    // Entering the current phase again is ignored. That is why retry and startFromBeginning set
    // the phase to None first: otherwise a run restarted from within the run phase would not
    // begin.
    if (phase == currentPhase_) return;
    // Recorded before the switch because the run phase can lead straight into the next one from
    // inside it.
    currentPhase_ = phase;
    switch (phase) {
        case ZVWizardPhaseWelcome: {
            auto configuration = cloudConfig_ ? cloudConfig_->deviceConfigurations() : nullptr;
            state_.message = configuration ? configuration->configDescription().value_or("") : "";
            setCurrentView(ZVContentView::Message);
            break;
        }
        case ZVWizardPhaseRunActions:
            // With no actions to run, this call enters the result phase before it returns.
            // updateButtons below reads currentPhase_ and not `phase`, so it still draws the
            // result buttons.
            proceedNextAction();
            break;
        case ZVWizardPhaseResult:
            try {
                showResultPage();
            } catch (const std::exception& exception) {
                // Ends the phase switch: the buttons keep their titles.
                ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
                changed();
                return;
            }
            break;
        default:
            break;
    }
    updateButtons();
}

void ZVMainWindowController::showResultPage() {
    setCurrentView(ZVContentView::Message);
    if (lastError_) ZVUtils::TVLLOG(MyTNLogLevelError, "last error is %@", lastError_);
    // The second argument tells the page whether a final report already went out at an earlier
    // question, which askQuestion records in continueFlag_.
    ZVResultPage page = ZVResultPage::make(lastError_, continueFlag_ == 1, ZVResultPage::ProfileFlags::current());
    // A failure only set aside does not change the message.
    state_.message = page.message();
    state_.progress = page.progress();
    // The page is shown before the reports are made, so the outcome does not wait for them.
    changed();
    if (page.sendsFinalReport()) sendFinalReport();
    if (!page.configurationSuccessReports().empty()) {
        // Made only to build the reports; never queued.
        auto beforeLion = std::make_shared<ZVAddWlanActionOperation>();
        auto lion = std::make_shared<ZVAddWlanActionOperationLion>();
        for (ZVResultPage::ConfigurationSuccessSender sender : page.configurationSuccessReports()) {
            if (sender == ZVResultPage::ConfigurationSuccessSender::AddWlanActionOperationLion)
                lion->JsonGenerationConfigurationSuccess(cloudConfig_);
            else
                beforeLion->JsonGenerationConfigurationSuccess(cloudConfig_);
        }
    }
}

void ZVMainWindowController::sendFinalReport() {
    try {
        // The failed operation may have had no action, in which case there is no rule to pass on.
        std::optional<int> failedRule =
            lastFailedAction_ ? std::optional<int>(lastFailedAction_->failAction()) : std::nullopt;
        std::optional<ZVResultPage::FinalReport> report = ZVResultPage::finalReport(
            lastError_, failedRule, ignoredError_, lastFailedActionType_, lastOperationType_);
        // No report is due for this combination of errors and types.
        if (!report) return;
        reportOperation_ = std::make_shared<ZVReportFailSuccessOperation>();
        // The report is filled in before it is queued, since it can run from then on.
        reportOperation_->setCloudConfig(cloudConfig_);
        reportOperation_->setActionTypeValue(report->actionType);
        reportOperation_->setErrorToSend(report->error);
        keepUntilSent(reportOperation_);
        std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
        operationsManager_->addOperation(reportOperation_, [weak](const std::shared_ptr<ZVActionOperation>& finished) {
            if (auto self = weak.lock()) self->reportFailSuccessOperationFinished(finished);
        });
    } catch (const std::exception& exception) {
        // Stopped here because both the result page and askQuestion call this; a report that
        // cannot be made must not end either of them halfway.
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
    }
}

void ZVMainWindowController::reportFailSuccessOperationFinished(const std::shared_ptr<ZVActionOperation>& operation) {
    // The wizard does not wait for the report: a failure is only logged.
    try {
        if (ZVErrorPtr error = operation->error())
            ZVUtils::TVLLOG(MyTNLogLevelError, "report/success operation failed with error %@", error);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
    }
}

void ZVMainWindowController::keepUntilSent(const std::shared_ptr<ZVActionOperation>& report) {
    // Finished reports are dropped when the next one is added, so the list can hold finished ones
    // in between; reportsInFlight filters them out.
    std::erase_if(reportsSent_, [](const auto& sent) { return sent->isFinished(); });
    reportsSent_.push_back(report);
}

std::vector<std::shared_ptr<ZVActionOperation>> ZVMainWindowController::reportsInFlight() const {
    std::vector<std::shared_ptr<ZVActionOperation>> inFlight;
    for (const auto& report : reportsSent_)
        if (!report->isFinished()) inFlight.push_back(report);
    return inFlight;
}

void ZVMainWindowController::appWillTerminate(const platform::Notification&) {
    // Quitting in the middle of a run opens no page, because there is no outcome yet.
    if (currentPhase_ != ZVWizardPhaseResult) return;
    if (std::optional<std::string> url = ZVResultPage::resultWebPageURL(lastError_, ignoredError_))
        platform::Workspace::openURL(*url);
}

// ---- the action runner --------------------------------------------------------------------

void ZVMainWindowController::proceedNextAction() {
    // A callback that arrives while the application quits ends here and starts no further action.
    if (isQuitting()) return;
    updateButtons();
    const auto& actions = ZVCloudConfig::actionsOf(cloudConfig_);
    if (currentRunningOperationIndex_ < actions.size()) {
        std::shared_ptr<ZVAction> action = actions[currentRunningOperationIndex_];
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "starting action %@", action);
        // Advanced before runAction, which calls back here at once when no operation is made;
        // otherwise the same action would be taken again without end.
        ++currentRunningOperationIndex_;
        // Recorded before it runs: a skipped action runs the next one at once, and that one is
        // then the current action, not the skipped one.
        currentAction_ = action;
        runAction(action);
    } else {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "No more actions to run");
        // With three actions the index has reached 3 here, and the run phase gives way to the
        // result.
        proceedNextPhase();
    }
}

void ZVMainWindowController::runAction(const std::shared_ptr<ZVAction>& action) {
    if (!action->checkMatching()) {
        // Skipped on the next turn of the main loop, not at once.
        std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
        platform::MainLoop::post([weak] {
            if (auto self = weak.lock()) self->proceedNextAction();
        });
        return;
    }
    std::shared_ptr<ZVActionOperation> operation = operationFactory()(action, cloudConfig_);
    if (!operation) {
        // An action without an operation is passed over within this same call, unlike one that
        // does not match.
        proceedNextAction();
        return;
    }
    if (operation->requiresPrompt()) {
        // The previous operation hid Next in runOperation, and this prompt needs it back.
        state_.nextButton.hidden = false;
        installPromptHandler(operation->promptHandler());
        // Parked, not queued: Next runs it through nextActionRunOperation or after the browser
        // sign-on, and Skip drops it.
        pendingOperation_ = operation;
        changed();
    } else {
        runOperation(operation);
    }
}

void ZVMainWindowController::runOperation(const std::shared_ptr<ZVActionOperation>& operation) {
    stopObservingOperation();
    std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
    // Registered for this one operation and before it is queued, so an early status change is not
    // missed. The status it already has is read separately below.
    statusObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        ZVActionOperationStatusStringDidChangeNotification, operation.get(),
        [weak](const platform::Notification& notification) {
            if (auto self = weak.lock()) self->operationStatusStringDidChange(notification);
        });
    setCurrentView(ZVContentView::Message);
    if (auto status = operation->statusString()) state_.message = *status;
    // A progress of zero leaves the bar where the previous operation put it.
    if (operation->progress() > 0) state_.progress = operation->progress();
    // Requests made as ordinary actions are kept too, so reportsInFlight counts them alongside the
    // final report.
    if (std::dynamic_pointer_cast<ZVSendRequestOperation>(operation)) keepUntilSent(operation);
    operationsManager_->addOperation(operation, [weak](const std::shared_ptr<ZVActionOperation>& finished) {
        if (auto self = weak.lock()) self->operationFinished(finished);
    });
    lastOperationType_ = operation->action() ? std::optional<long>(operation->action()->type()) : std::nullopt;
    // Nothing can be confirmed while an operation runs. Next returns with the next prompt, a
    // question or a failed result page.
    state_.nextButton.hidden = true;
    updateButtons();
}

void ZVMainWindowController::operationStatusStringDidChange(const platform::Notification& notification) {
    auto operation = notification.objectAs<ZVActionOperation>();
    if (!operation) return;
    if (auto status = operation->statusString()) {
        state_.message = *status;
        changed();
    }
}

void ZVMainWindowController::stopObservingOperation() {
    if (statusObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*statusObserver_);
    // Forgetting the token makes a second call harmless, so callers need not know whether an
    // operation is being watched.
    statusObserver_.reset();
}

// ---- prompts and views --------------------------------------------------------------------

void ZVMainWindowController::stopObservingPrompt() {
    // The stored function undoes the subscription to the handler now on screen; clearing it keeps
    // it from being called twice.
    if (stopObservingPromptEnabled_) stopObservingPromptEnabled_();
    stopObservingPromptEnabled_ = nullptr;
}

void ZVMainWindowController::installPromptHandler(const std::shared_ptr<ZVOperationPromptBaseHandler>& handler) {
    if (handler == currentPromptHandler_) return;
    // The old handler is dropped before the new one is watched, because there is one slot for the
    // function that ends the subscription.
    stopObservingPrompt();
    setCurrentView(handler ? ZVContentView::Prompt : ZVContentView::None, handler);
    currentPromptHandler_ = handler;
    if (!handler) {
        changed();
        return;
    }
    std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
    // The callback holds a plain pointer, as a shared one would make the handler keep itself alive
    // through its own callback. It is compared with the current handler before use, so a call from
    // a replaced handler is ignored and the pointer is known to be owned.
    stopObservingPromptEnabled_ = handler->observeNextButtonEnabled([weak, raw = handler.get()] {
        auto self = weak.lock();
        if (!self || self->currentPromptHandler_.get() != raw) return;
        self->state_.nextButton.enabled = raw->nextButtonEnabled();
        self->changed();
    });
    // The subscription covers later changes, so the starting value is read here.
    state_.nextButton.enabled = handler->nextButtonEnabled();
    // An absent or empty title leaves the phase's own title in place.
    if (auto title = handler->nextButtonTitle(); title && !title->empty()) state_.nextButton.title = *title;
    if (auto title = handler->cancelButtonTitle(); title && !title->empty()) state_.cancelButton.title = *title;
    changed();
}

void ZVMainWindowController::setCurrentView(ZVContentView view, std::shared_ptr<ZVOperationPromptBaseHandler> prompt) {
    // Two prompts in a row share the same view kind, so the handler is compared as well; otherwise
    // the second would not be shown.
    if (view == state_.contentView && prompt == state_.promptView) return;
    state_.contentView = view;
    state_.promptView = std::move(prompt);
    changed();
}

void ZVMainWindowController::updateButtons() {
    switch (currentPhase_) {
        case ZVWizardPhaseWelcome:
        case ZVWizardPhaseRunActions:
            state_.nextButton.title = ZVLanguageResourceManager::shownText("IDS_NEXT");
            state_.cancelButton.title = ZVLanguageResourceManager::shownText("IDS_CANCEL");
            // Must follow the two titles above, which it overrides while a prompt is waiting.
            reapplyPendingPromptTitles();
            break;
        case ZVWizardPhaseResult:
            // These titles decide what the buttons do. Retry leads nextAction to start the actions
            // over, and Cancel leads cancelAction to quit.
            if (lastError_) {
                state_.nextButton.title = ZVLanguageResourceManager::shownText("IDS_RETRY");
                state_.cancelButton.title = ZVLanguageResourceManager::shownText("IDS_CANCEL");
                state_.nextButton.hidden = false;
            } else {
                state_.nextButton.title = ZVLanguageResourceManager::shownText("IDS_NEXT");
                // Done is none of the titles cancelAction looks for, so pressing it closes the
                // window without reporting a cancelled run.
                state_.cancelButton.title = ZVLanguageResourceManager::shownText("IDS_DONE");
                state_.nextButton.hidden = true;
            }
            break;
        default:
            // No phase is entered yet, as when startFromBeginning localizes the window again: Next
            // has no title, and Cancel can still quit.
            state_.nextButton.title.clear();
            state_.cancelButton.title = ZVLanguageResourceManager::shownText("IDS_CANCEL");
            break;
    }
    changed();
}

void ZVMainWindowController::reapplyPendingPromptTitles() {
    // A prompt on screen keeps its own titles: the phase's titles would turn an install prompt's
    // Skip into Cancel, which quits.
    if (!pendingOperation_ || !currentPromptHandler_) return;
    if (auto title = currentPromptHandler_->nextButtonTitle(); title && !title->empty()) state_.nextButton.title = *title;
    if (auto title = currentPromptHandler_->cancelButtonTitle(); title && !title->empty())
        state_.cancelButton.title = *title;
}

// ---- when an operation has finished ---------------------------------------------------------

void ZVMainWindowController::operationFinished(const std::shared_ptr<ZVActionOperation>& operation) {
    stopObservingOperation();
    // Checked after the observer is removed, so quitting drops the outcome but not the clean-up.
    if (isQuitting()) return;
    ZVFailureQuestion question = ZVFailureQuestion::forFinishedOperation(operation);
    std::shared_ptr<ZVAction> action = operation->action();
    ZVErrorPtr error = operation->error();
    // A success does not touch an earlier failure here; just the rules below may clear it.
    if (error) {
        lastError_ = error;
        lastFailedAction_ = action;
        lastFailedActionType_ = action ? std::optional<long>(action->type()) : std::nullopt;
    }
    if (question.rule() == ZVFailActionAsk || question.rule() == ZVFailActionIgnore) {
        // Set aside, or cleared again by a success; a rule other than 0, 1 and 2 keeps the
        // failure in lastError while the run goes on, for the result page.
        ignoredError_ = error;
        // With lastError_ empty the result page gets the buttons of a success, while
        // lastFailedAction_ and its type stay recorded for the final report.
        lastError_.reset();
    }
    if (!question.goesOn()) {
        // The remaining actions are not run, and the result page shows lastError_ if it is still
        // set.
        proceedNextPhase();
        return;
    }
    // Kept because its clean-up has to wait until the question is answered; cleanUpLastOperation
    // does it then.
    if (question.keepsOperation()) lastOperation_ = operation;
    if (question.kind() == ZVFailureQuestion::Kind::None) {
        proceedNextAction();
        // A link shown by an earlier question goes away once the run has moved on.
        state_.messageURL.hidden = true;
        changed();
        return;
    }
    askQuestion(question);
}

void ZVMainWindowController::askQuestion(const ZVFailureQuestion& question) {
    using Kind = ZVFailureQuestion::Kind;
    if (question.message()) state_.message = *question.message();
    // This kind needs no answer: the message is shown, the kept operation is cleaned up and the
    // run goes on in the same call.
    if (question.kind() == Kind::SoftwareAvailable) {
        changed();
        cleanUpLastOperation();
        proceedNextAction();
        return;
    }
    if (question.link()) {
        state_.messageURL.hidden = false;
        state_.messageURL.text = *question.link();
        state_.messageURL.url = *question.link();
    }
    // Remembered for nextAction, which synchronises the clock when the user accepts.
    if (question.setsTimeCheck()) isTimeCheck_ = true;
    if (question.sendsFinalReport()) {
        // The failure is reported now; no later result page reports again.
        continueFlag_ = 1;
        sendFinalReport();
    }
    // While this is set, the buttons answer the question and not a pending operation.
    isPrompting_ = question.isPrompting();
    // A question without a title of its own leaves the button as it was.
    if (question.nextTitle()) state_.nextButton.title = *question.nextTitle();
    if (question.showsNext()) state_.nextButton.hidden = false;
    if (question.cancelTitle()) state_.cancelButton.title = *question.cancelTitle();
    changed();
    if (question.sendsAntivirusReport()) JsonGenerationSysCheckAntivirus();
}

void ZVMainWindowController::cleanUpLastOperation() {
    if (!lastOperation_) return;
    // Taken out of the member before the clean-up runs, so a call that comes back here finds
    // nothing to clean a second time, while `kept` holds the operation until the end.
    std::shared_ptr<ZVActionOperation> kept = std::move(lastOperation_);
    lastOperation_.reset();
    kept->performCleanup();
}

// ---- the buttons --------------------------------------------------------------------------

void ZVMainWindowController::nextAction() {
    // Copied because the branches below change the button's title while the choice still depends
    // on the one that was pressed.
    const std::string title = state_.nextButton.title;
    if (title == ZVLanguageResourceManager::shownText("IDS_RETRY") ||
        title == ZVLanguageResourceManager::shownText("IDS_CANCEL")) {
        // cancelAction sets this when its own button is titled Continue. For example, with Next
        // titled Cancel and Cancel titled Continue, pressing Continue arrives here with 1 and the
        // run goes on; pressing Next arrives with 0 and the window closes.
        if (continueButtonAction_ == 1) {
            // Cancel titled Continue: go on past the question.
            if (currentPhase_ != ZVWizardPhaseResult) {
                if (isPrompting_) {
                    isPrompting_ = false;
                    if (title == ZVLanguageResourceManager::shownText("IDS_CANCEL")) {
                        // The adapter and system-check questions: Wi-Fi is turned on at once.
                        state_.message = ZVLanguageResourceManager::shownText("IDS_CONNECTING");
                        changed();
                        std::make_shared<ZVEnableWlanActionOperation>()->executeOperation();
                    }
                    // The question's operation is cleaned up before the next action starts, which
                    // may keep an operation of its own.
                    cleanUpLastOperation();
                    proceedNextAction();
                } else if (pendingOperation_) {
                    nextActionRunOperation();
                } else {
                    proceedNextPhase();
                }
            }
        } else if (title == ZVLanguageResourceManager::shownText("IDS_CANCEL")) {
            if (ZVUtils::isRunningLionOrGreater()) JsonGenerationUserCancelled();
            closeWindow();
        } else {
            retry();
        }
        // Cleared so that the next press of Next is not taken for Continue.
        continueButtonAction_ = 0;
        return;
    }

    if (currentPhase_ == ZVWizardPhaseResult) {
        retry();
    } else {
        // A flag left by an earlier question would send this press to the question branch and pass
        // over the waiting sign-on. The installer is excepted because its questions are answered
        // there.
        if (pendingOperation_ && !std::dynamic_pointer_cast<ZVInstallSoftwareActionOperation>(pendingOperation_) &&
            usesBrowserSignOn(pendingOperation_->action()))
            isPrompting_ = false;
        if (isPrompting_) {
            // The install and clock questions.
            isPrompting_ = false;
            cleanUpLastOperation();
            // The synchronisation is attempted only if a clock question was asked in this run; the
            // run goes on whatever it returns.
            if (isTimeCheck_ && std::make_shared<ZVTimeCheckActionOperation>()->executeTimeSyncOperation())
                JsonGenerationTimeSync();
            proceedNextAction();
        } else if (pendingOperation_) {
            auto credentialsAction = std::dynamic_pointer_cast<ZVCredentialsAction>(pendingOperation_->action());
            std::vector<std::shared_ptr<ZVCredentials>> entries;
            // Copied, because running the operation empties pendingOperation_ and the loop still
            // needs the entries.
            if (credentialsAction && credentialsAction->credentials()) entries = *credentialsAction->credentials();
            // Only a credentials action's operation prompts besides the installer, and it prompts
            // only with entries; any other prompt's operation simply runs.
            if (std::dynamic_pointer_cast<ZVInstallSoftwareActionOperation>(pendingOperation_) || entries.empty()) {
                nextActionRunOperation();
            } else {
                for (const auto& credentials : entries) {
                    // With two password entries, the first runs the operation and the second finds
                    // nothing pending, so the operation is queued once.
                    if (!pendingOperation_) break;
                    if (credentials && credentials->type() == 2) {
                        // The sign-on in the browser; the operation stays pending until it succeeds.
                        state_.nextButton.enabled = false;
                        changed();
                        if (currentPromptHandler_) currentPromptHandler_->mainControllerWillPerformNext();
                        OAuthWebView();
                    } else {
                        nextActionRunOperation();
                    }
                }
            }
        } else {
            proceedNextPhase();
        }
    }
    continueButtonAction_ = 0;
}

void ZVMainWindowController::OAuthWebView() {
    std::shared_ptr<ZVActionOperation> operation = pendingOperation_;
    if (!operation) return;
    // The sign-on URL of the action's first credentials entry.
    std::optional<std::string> webSSOUrl;
    // The action, its list, the first entry and its enrollment may each be missing; the sign-on is
    // then started without a URL.
    if (auto action = std::dynamic_pointer_cast<ZVCredentialsAction>(operation->action());
        action && action->credentials() && !action->credentials()->empty()) {
        const auto& first = action->credentials()->front();
        if (first && first->tlsEnrollment()) webSSOUrl = first->tlsEnrollment()->webSSOUrl();
    }
    std::weak_ptr<ZVMainWindowController> weakSelf = weak_from_this();
    std::weak_ptr<ZVActionOperation> startedFor = operation;
    // The first callback just enables Next again and leaves the operation pending, so another
    // press starts the sign-on anew. The second takes the operation out of pendingOperation_
    // before running it.
    browserSignOn_.start(webSSOUrl,
                         {[weakSelf] {
                              if (auto self = weakSelf.lock()) {
                                  self->state_.nextButton.enabled = true;
                                  self->changed();
                              }
                          },
                          [weakSelf, startedFor] {
                              // Only the operation this sign-on was started for, and only while it
                              // still waits for it: never whatever else is pending by now.
                              auto self = weakSelf.lock();
                              auto signedOn = startedFor.lock();
                              if (!self || !signedOn || self->pendingOperation_ != signedOn) return;
                              self->pendingOperation_.reset();
                              self->runOperation(signedOn);
                          }});
}

void ZVMainWindowController::nextActionRunOperation() {
    if (!pendingOperation_) return;
    // The handler can refuse, for instance while its input is incomplete; the operation then stays
    // pending and the prompt stays on screen.
    if (currentPromptHandler_ && !currentPromptHandler_->mainControllerWillPerformNext()) return;
    // Emptied before the operation is queued, so a second press of Next cannot queue it again.
    std::shared_ptr<ZVActionOperation> operation = std::move(pendingOperation_);
    pendingOperation_.reset();
    runOperation(operation);
}

void ZVMainWindowController::cancelAction() {
    const std::string title = state_.cancelButton.title;
    // Tested before the handler is told of a cancel, because Continue goes forward.
    if (title == ZVLanguageResourceManager::shownText("IDS_CONTINUE")) {
        continueButtonAction_ = 1;
        nextAction();
        return;
    }
    // Told for Skip as well as Cancel, since both abandon what the prompt asked for.
    if (currentPromptHandler_) currentPromptHandler_->mainControllerWillPerformCancel();
    if (isPrompting_) {
        isPrompting_ = false;
        if (title == ZVLanguageResourceManager::shownText("IDS_SKIP")) {
            proceedNextAction();  // the clock question: go on without synchronising
        } else {
            retry();  // the install question
        }
        return;
    }
    if (title == ZVLanguageResourceManager::shownText("IDS_SKIP")) {
        // A prompt that lets the user skip its action.
        pendingOperation_.reset();
        proceedNextAction();
        return;
    }
    if (title == ZVLanguageResourceManager::shownText("IDS_CANCEL") && ZVUtils::isRunningLionOrGreater())
        JsonGenerationUserCancelled();
    // Reached for Cancel and Done alike; just Cancel reports a cancelled run.
    closeWindow();
}

void ZVMainWindowController::retry() {
    browserSignOn_.stop();
    // Without this, setPhase would take the run phase for the current one and ignore it.
    currentPhase_ = ZVWizardPhaseNone;
    auto position = std::find(phases_.begin(), phases_.end(), static_cast<int>(ZVWizardPhaseRunActions));
    // The index is 1 with a welcome page and 0 without, so a retry skips the welcome text.
    nextPhaseIndex_ = static_cast<std::size_t>(position - phases_.begin());
    // The actions start over from the first one, not from the one that failed.
    currentRunningOperationIndex_ = 0;
    isPrompting_ = false;

    // After an enrollment the Wi-Fi may have been switched off by the run: power it on again.
    bool enrolled = false;
    // A common name in any stored credentials entry counts as an enrollment.
    for (const auto& [uuid, entry] : ZVActionsContext::sharedContext().credentials())
        if (entry.commonName) enrolled = true;
    if (enrolled) {
        // Without a wireless interface there is nothing to power on.
        if (std::optional<std::string> interface = ZVUtils::wirelessInterfaceName())
            ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScript(*interface, true), nullptr).execute();
    }

    // Cleared before the phase is entered. continueFlag_ stays as it is, so a final report already
    // sent at a question is not sent again after a retry.
    lastError_.reset();
    state_.progress = 0.0;
    changed();
    proceedNextPhase();
}

void ZVMainWindowController::startFromBeginning() {
    // A revert that ends while the application quits starts nothing over.
    if (isQuitting()) return;
    browserSignOn_.stop();
    // Queued operations are dropped before the indexes are rewound, since they belong to the run
    // being abandoned.
    operationsManager_->removeAllOperation();
    stopObservingOperation();
    state_.contentView = ZVContentView::None;
    state_.promptView.reset();
    state_.message.clear();
    state_.messageURL = ZVLinkLabelState{};

    currentRunningOperationIndex_ = 0;
    currentAction_.reset();
    lastError_.reset();
    currentPhase_ = ZVWizardPhaseNone;
    nextPhaseIndex_ = 0;
    // proceedNextSetup builds the list again from cloudConfig_, which is kept: the document is not
    // read a second time.
    phases_.clear();
    stopObservingPrompt();
    currentPromptHandler_.reset();
    pendingOperation_.reset();
    lastOperation_.reset();
    isPrompting_ = false;
    // The buttons as the window first showed them: a running operation hid Next, and a welcome
    // page without Next could not be left.
    state_.nextButton.hidden = false;
    state_.nextButton.enabled = true;
    // Must come before proceedNextSetup, which can start an operation at once and record its type
    // for the new run.
    forgetEarlierOutcome();

    state_.progress = 0.0;
    changed();
    // The phase is None at this point, so the buttons get their neutral titles first and the phase
    // entered next replaces them.
    localizeComponents();
    proceedNextSetup();
}

void ZVMainWindowController::forgetEarlierOutcome() {
    // The new run reports its own outcome, as the first run of the process would: a final report
    // already sent at an earlier question must not silence this run's, an error an earlier run set
    // aside must not be reported again, and the action types an earlier run recorded must not name
    // this run's final report.
    ignoredError_.reset();
    lastFailedAction_.reset();
    lastFailedActionType_.reset();
    lastOperationType_.reset();
    continueFlag_ = 0;
    // A report still being sent is not lost: reportsSent_ holds it as well.
    reportOperation_.reset();
    // An earlier run's clock question would make this run's answers synchronise the clock again,
    // asking for the administrator's password, and report a failed synchronisation that this run's
    // own time check never called for.
    isTimeCheck_ = false;
    // The profiles an earlier run installed decide which reports the result page sends.
    ZVWizardFlags::resetForNewRun();
    // Kept: the run-time context (revert and flush find the user's enrolled identity and stored
    // passwords by its credentials, and the prompt shows the name typed before), and the adapter
    // check, which the first enable-Wi-Fi operation of the process makes.
}
