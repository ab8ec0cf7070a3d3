#include "Controllers/ZVMainWindowController.h"

#include <algorithm>
#include <filesystem>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/ZVActionOperationsManager.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"
#include "Controllers/ZVImageFile.h"
#include "Controllers/ZVWizardFlags.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Localization/ZVTextFormat.h"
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

std::string text(const char* resourceID) {
    return ZVLanguageResourceManager::sharedManager().textForID(resourceID).value_or("");
}

bool somethingExistsAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

namespace {

ZVMainWindowController::OperationFactory& operationFactoryOverride() {
    static ZVMainWindowController::OperationFactory factory;
    return factory;
}

}  // namespace

void ZVMainWindowController::setOperationFactoryForTesting(OperationFactory factory) {
    operationFactoryOverride() = std::move(factory);
}

ZVMainWindowController::OperationFactory ZVMainWindowController::operationFactory() {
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
    stopObservingOperation();
    stopObservingPrompt();
}

void ZVMainWindowController::changed() {
    if (stateObserver_) stateObserver_();
}

// ---- the window ---------------------------------------------------------------------------

void ZVMainWindowController::loadWindowIfNeeded() {
    if (windowLoaded_) return;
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
    windowClosed_ = true;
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
    if (!somethingExistsAt(documentPath)) {
        fs::path bundled = fs::path(platform::Bundle::resourcePath()) / kDocumentFileName;
        path = somethingExistsAt(bundled) ? std::optional<fs::path>(bundled) : std::nullopt;
    }

    // A signed document is unwrapped to its content; anything that does not verify is parsed as
    // it was read, so a plain XML document works unchanged.
    std::shared_ptr<ZVCloudConfig> config;
    if (path) config = ZVDocumentLoader::loadDocumentAtPath(path->string());
    if (!config) ZVUtils::TVLLOG(MyTNLogLevelError, "Parsing failed");
    cloudConfig_ = config;

    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(cloudConfig_);
    localizeComponents();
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
    if (logoPath.empty()) {
        fs::path bundled = fs::path(platform::Bundle::resourcePath()) / kLogoFileName;
        if (ZVImageFile::isLoadableImage(bundled.string())) logoPath = bundled.string();
    }
    state_.logoPath = logoPath;
    changed();
}

void ZVMainWindowController::localizeComponents() {
    state_.configureCaption = text("IDS_CAPTION_CONFIGURE");
    state_.authenticateCaption = text("IDS_CAPTION_AUTHENTICATE");
    state_.joinedCaption = text("IDS_CAPTION_JOINED");
    updateButtons();
}

// ---- phases -------------------------------------------------------------------------------

void ZVMainWindowController::preparePhases() {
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
    std::string helpURL = text("IDS_URL_HELP");
    if (!helpURL.empty()) {
        state_.help.hidden = false;
        state_.help.text = text("IDS_HELP");
        state_.help.url = helpURL;
    }
    changed();
}

void ZVMainWindowController::proceedNextPhase() {
    if (nextPhaseIndex_ >= phases_.size()) return;
    int phase = phases_[nextPhaseIndex_];
    // Advanced before the phase is entered: a phase that ends at once leads to the next one.
    ++nextPhaseIndex_;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "starting next phase %d", phase);
    setPhase(phase);
}

void ZVMainWindowController::setPhase(int phase) {
    if (phase == currentPhase_) return;
    currentPhase_ = phase;
    switch (phase) {
        case ZVWizardPhaseWelcome: {
            auto configuration = cloudConfig_ ? cloudConfig_->deviceConfigurations() : nullptr;
            state_.message = configuration ? configuration->configDescription().value_or("") : "";
            setCurrentView(ZVContentView::Message);
            break;
        }
        case ZVWizardPhaseRunActions:
            proceedNextAction();
            break;
        case ZVWizardPhaseResult:
            showResultPage();
            break;
        default:
            break;
    }
    updateButtons();
}

void ZVMainWindowController::showResultPage() {
    setCurrentView(ZVContentView::Message);
    if (lastError_) ZVUtils::TVLLOG(MyTNLogLevelError, "last error is %@", lastError_);
    long code = lastError_ ? lastError_->code : 0;
    if (code >= 201 && code <= 440) {
        // The connector text carries one integer placeholder for the code; it may come from the
        // document, so only that placeholder is filled.
        state_.message = ZVTextFormat::fillingIntegerPlaceholder(ZVExtensions::userErrorDescriptionConnector(*lastError_), code);
    } else if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() <= 6) {
        state_.message = lastError_ ? ZVExtensions::userErrorDescriptionXML(*lastError_) : text("IDS_JOINED");
    } else {
        state_.message = lastError_ ? ZVExtensions::userErrorDescription(*lastError_) : text("IDS_JOINED");
    }
    state_.progress = lastError_ ? 2.0 : 3.0;
    changed();
}

// ---- the action runner --------------------------------------------------------------------

void ZVMainWindowController::proceedNextAction() {
    updateButtons();
    auto configuration = cloudConfig_ ? cloudConfig_->deviceConfigurations() : nullptr;
    static const std::vector<std::shared_ptr<ZVAction>> none;
    const auto& actions = configuration ? configuration->actions() : none;
    if (currentRunningOperationIndex_ < actions.size()) {
        std::shared_ptr<ZVAction> action = actions[currentRunningOperationIndex_];
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "starting action %@", action);
        ++currentRunningOperationIndex_;
        runAction(action);
        currentAction_ = action;
    } else {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "No more actions to run");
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
        proceedNextAction();
        return;
    }
    if (operation->requiresPrompt()) {
        state_.nextButton.hidden = false;
        installPromptHandler(operation->promptHandler());
        pendingOperation_ = operation;
        changed();
    } else {
        runOperation(operation);
    }
}

void ZVMainWindowController::runOperation(const std::shared_ptr<ZVActionOperation>& operation) {
    stopObservingOperation();
    std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
    statusObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        ZVActionOperationStatusStringDidChangeNotification, operation.get(),
        [weak](const platform::Notification& notification) {
            if (auto self = weak.lock()) self->operationStatusStringDidChange(notification);
        });
    setCurrentView(ZVContentView::Message);
    if (auto status = operation->statusString()) state_.message = *status;
    if (operation->progress() > 0) state_.progress = operation->progress();
    operationsManager_->addOperation(operation, [weak](const std::shared_ptr<ZVActionOperation>& finished) {
        if (auto self = weak.lock()) self->operationFinished(finished);
    });
    lastOperationType_ = operation->action() ? std::optional<long>(operation->action()->type()) : std::nullopt;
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
    statusObserver_.reset();
}

// ---- prompts and views --------------------------------------------------------------------

void ZVMainWindowController::stopObservingPrompt() {
    if (stopObservingPromptEnabled_) stopObservingPromptEnabled_();
    stopObservingPromptEnabled_ = nullptr;
}

void ZVMainWindowController::installPromptHandler(const std::shared_ptr<ZVOperationPromptBaseHandler>& handler) {
    if (handler == currentPromptHandler_) return;
    stopObservingPrompt();
    setCurrentView(handler ? ZVContentView::Prompt : ZVContentView::None, handler);
    currentPromptHandler_ = handler;
    if (!handler) {
        changed();
        return;
    }
    std::weak_ptr<ZVMainWindowController> weak = weak_from_this();
    stopObservingPromptEnabled_ = handler->observeNextButtonEnabled([weak, raw = handler.get()] {
        auto self = weak.lock();
        if (!self || self->currentPromptHandler_.get() != raw) return;
        self->state_.nextButton.enabled = raw->nextButtonEnabled();
        self->changed();
    });
    state_.nextButton.enabled = handler->nextButtonEnabled();
    if (auto title = handler->nextButtonTitle(); title && !title->empty()) state_.nextButton.title = *title;
    if (auto title = handler->cancelButtonTitle(); title && !title->empty()) state_.cancelButton.title = *title;
    changed();
}

void ZVMainWindowController::setCurrentView(ZVContentView view, std::shared_ptr<ZVOperationPromptBaseHandler> prompt) {
    if (view == state_.contentView && prompt == state_.promptView) return;
    state_.contentView = view;
    state_.promptView = std::move(prompt);
    changed();
}

void ZVMainWindowController::updateButtons() {
    switch (currentPhase_) {
        case ZVWizardPhaseWelcome:
        case ZVWizardPhaseRunActions:
            state_.nextButton.title = text("IDS_NEXT");
            state_.cancelButton.title = text("IDS_CANCEL");
            break;
        case ZVWizardPhaseResult:
            if (lastError_) {
                state_.nextButton.title = text("IDS_RETRY");
                state_.cancelButton.title = text("IDS_CANCEL");
                state_.nextButton.hidden = false;
            } else {
                state_.nextButton.title = text("IDS_NEXT");
                state_.cancelButton.title = text("IDS_DONE");
                state_.nextButton.hidden = true;
            }
            break;
        default:
            state_.nextButton.title.clear();
            state_.cancelButton.title = text("IDS_CANCEL");
            break;
    }
    changed();
}

// ---- when an operation has finished ---------------------------------------------------------

void ZVMainWindowController::operationFinished(const std::shared_ptr<ZVActionOperation>& operation) {
    stopObservingOperation();
    std::shared_ptr<ZVAction> action = operation->action();
    int rule = action ? action->failAction() : 0;
    ZVErrorPtr error = operation->error();
    if (error && (error->code == 800 || error->code == 801 || error->code == 802)) rule = 1;
    if (error) {
        lastError_ = error;
        lastFailedAction_ = action;
        lastFailedActionType_ = action ? std::optional<long>(action->type()) : std::nullopt;
    }
    bool goesOn = rule != 0 || !error;
    if (rule == 1 || rule == 2) {
        ignoredError_ = error;
        lastError_.reset();
    }
    if (!goesOn) {
        proceedNextPhase();
        return;
    }
    proceedNextAction();
    state_.messageURL.hidden = true;
    changed();
}

// ---- the buttons --------------------------------------------------------------------------

void ZVMainWindowController::nextAction() {
    const std::string& title = state_.nextButton.title;
    if (title == text("IDS_RETRY") || title == text("IDS_CANCEL")) {
        if (title == text("IDS_CANCEL")) {
            closeWindow();
        } else {
            retry();
        }
        return;
    }
    if (currentPhase_ == ZVWizardPhaseResult) {
        retry();
        return;
    }
    if (pendingOperation_) {
        nextActionRunOperation();
        return;
    }
    proceedNextPhase();
}

void ZVMainWindowController::nextActionRunOperation() {
    if (!pendingOperation_) return;
    if (currentPromptHandler_ && !currentPromptHandler_->mainControllerWillPerformNext()) return;
    std::shared_ptr<ZVActionOperation> operation = std::move(pendingOperation_);
    pendingOperation_.reset();
    runOperation(operation);
}

void ZVMainWindowController::cancelAction() {
    const std::string& title = state_.cancelButton.title;
    if (currentPromptHandler_) currentPromptHandler_->mainControllerWillPerformCancel();
    if (title == text("IDS_SKIP")) {
        pendingOperation_.reset();
        proceedNextAction();
        return;
    }
    closeWindow();
}

void ZVMainWindowController::retry() {
    currentPhase_ = ZVWizardPhaseNone;
    auto position = std::find(phases_.begin(), phases_.end(), static_cast<int>(ZVWizardPhaseRunActions));
    nextPhaseIndex_ = static_cast<std::size_t>(position - phases_.begin());
    currentRunningOperationIndex_ = 0;
    lastError_.reset();
    state_.progress = 0.0;
    changed();
    proceedNextPhase();
}
