/*
 * Lays out an app bundle in the test's machine folder, starts the application delegate on it and
 * drives the wizard through scripted steps. Each step is a readiness test and an action: run()
 * turns the main loop until the test holds, then acts on the controller or on the prompt in its
 * state. State changes come back through an observer that appends to the recorded list, which
 * showed() searches later. The constructor must come before launch(), and launch() before anything
 * that reads the state. The destructor waits for work still under way before it takes down the
 * delegate and the process-wide overrides.
 */
#include "HeadlessDriver.h"

#include <unistd.h>

#include <fstream>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "Machine.h"
#include "Utils/ZVBackgroundThreads.h"
#include "platform/Authorization.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"

namespace fs = std::filesystem;

namespace {

// Compares field by field so that record() can drop repeats. Prompts compare by pointer: another
// prompt object makes a new state, while text typed into the same prompt does not.
bool sameState(const ZVMainWindowState& a, const ZVMainWindowState& b) {
    auto sameButton = [](const ZVButtonState& x, const ZVButtonState& y) {
        return x.title == y.title && x.hidden == y.hidden && x.enabled == y.enabled;
    };
    auto sameLink = [](const ZVLinkLabelState& x, const ZVLinkLabelState& y) {
        return x.hidden == y.hidden && x.text == y.text && x.url == y.url;
    };
    return a.windowVisible == b.windowVisible && a.windowCentered == b.windowCentered &&
           a.backgroundColor == b.backgroundColor && a.configureCaption == b.configureCaption &&
           a.authenticateCaption == b.authenticateCaption && a.joinedCaption == b.joinedCaption &&
           a.progress == b.progress && a.contentView == b.contentView && a.promptView == b.promptView &&
           a.message == b.message && sameLink(a.messageURL, b.messageURL) && sameLink(a.help, b.help) &&
           sameButton(a.nextButton, b.nextButton) && sameButton(a.cancelButton, b.cancelButton) &&
           a.logoPath == b.logoPath;
}

}  // namespace

HeadlessDriver::Step HeadlessDriver::pressNext() {
    return {"press Next",
            [](HeadlessDriver& d) {
                // A queued main-loop task could still change the page, so the button counts only
                // once the loop is settled.
                const auto& next = d.state().nextButton;
                return d.settled() && !next.hidden && next.enabled;
            },
            [](HeadlessDriver& d) { d.controller()->nextAction(); }};
}

HeadlessDriver::Step HeadlessDriver::pressCancel() {
    return {"press Cancel",
            [](HeadlessDriver& d) {
                const auto& cancel = d.state().cancelButton;
                return d.settled() && !cancel.hidden && cancel.enabled;
            },
            [](HeadlessDriver& d) { d.controller()->cancelAction(); }};
}

HeadlessDriver::Step HeadlessDriver::fillPrompt(std::function<void(ZVOperationPromptBaseHandler&)> fill) {
    return {"fill the prompt",
            [](HeadlessDriver& d) {
                // The prompt pointer is tested too, because the action dereferences it without a
                // further check.
                return d.settled() && d.state().contentView == ZVContentView::Prompt && d.state().promptView;
            },
            [fill = std::move(fill)](HeadlessDriver& d) { fill(*d.state().promptView); }};
}

HeadlessDriver::Step HeadlessDriver::fillCredentials(std::optional<std::string> login,
                                                     std::optional<std::string> password,
                                                     std::optional<std::string> description) {
    return {"fill the credentials prompt",
            [](HeadlessDriver& d) {
                // The cast picks out the credentials prompt from the other prompt classes, and the
                // action repeats it relying on this check.
                return d.settled() && d.state().contentView == ZVContentView::Prompt &&
                       std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(d.state().promptView);
            },
            [=](HeadlessDriver& d) {
                auto prompt = std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(d.state().promptView);
                using Field = ZVCredentialsPromptHandler::Field;
                // Focus comes before typing in each field. With a hidden user-name row the login
                // is left out, so one script serves both forms of the prompt.
                if (login && !prompt->loginTextField().hidden) {
                    prompt->focusField(Field::Login);
                    prompt->typeText(Field::Login, *login);
                }
                if (password) {
                    // The password has two fields, and the one in use depends on whether the
                    // prompt currently shows it in clear.
                    Field field = prompt->showPassword() ? Field::PasswordVisible : Field::Password;
                    prompt->focusField(field);
                    prompt->typeText(field, *password);
                }
                if (description) {
                    prompt->focusField(Field::UserDescription);
                    prompt->typeText(Field::UserDescription, *description);
                }
            }};
}

HeadlessDriver::Step HeadlessDriver::answerAuthorization(std::optional<std::pair<std::string, std::string>> credentials) {
    // This step is ready at once and only installs the handler, so it belongs before the step that
    // brings up the administrator prompt. The handler stays until another such step replaces it or
    // the destructor clears it.
    return {"answer the administrator prompt", [](HeadlessDriver&) { return true; },
            [credentials](HeadlessDriver&) {
                platform::Authorization::setPromptHandler(
                    [credentials](const platform::Authorization::PromptRequest&)
                        -> std::optional<platform::Authorization::Credentials> {
                        if (!credentials) return std::nullopt;
                        return platform::Authorization::Credentials{credentials->first, credentials->second};
                    });
            }};
}

HeadlessDriver::Step HeadlessDriver::waitUntil(std::string what, std::function<bool(HeadlessDriver&)> condition) {
    // The empty action makes this a pure wait; `what` appears in the failure text when the
    // condition never holds.
    return {std::move(what), std::move(condition), [](HeadlessDriver&) {}};
}

HeadlessDriver::Step HeadlessDriver::waitForResult() {
    return waitUntil("the result page", [](HeadlessDriver& d) {
        return d.settled() && d.controller()->currentPhase() == ZVWizardPhaseResult;
    });
}

HeadlessDriver::HeadlessDriver() {
    fs::path root = simmac::root();
    bundlePath_ = root / "Applications" / "Tornvale Vantrel.app";
    fs::path resources = bundlePath_ / "Contents" / "Resources";
    fs::create_directories(resources);
    // Existing files are overwritten, so a machine folder that already holds a bundle can be used
    // again.
    fs::copy(fs::path(ZV_BUNDLE_DIR) / "Contents" / "Resources", resources,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The sample documents of the source tree are not part of an installed bundle.
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing. With the built-in document
    // gone, the bundle holds one only after placeDocumentInBundle().
    fs::remove_all(resources / "samples", ec);
    fs::remove(resources / "Tornvale.cloudconfig", ec);
    platform::Bundle::setBundlePathOverride(bundlePath_.string());
}

HeadlessDriver::~HeadlessDriver() {
    // The flag is shared with the callback because the wait may give up after two minutes, and a
    // late callback must not write to a dead local variable.
    if (delegate_ && !delegate_->terminated()) {
        // The reports under way end as they do when the application quits.
        auto reportsSent = std::make_shared<bool>(false);
        delegate_->whenReportsSent([reportsSent] { *reportsSent = true; });
        runUntil([&] { return *reportsSent; }, std::chrono::minutes(2));
    }
    if (auto c = controller()) {
        c->operationsManager()->removeAllOperation();
        // A cancelled operation's work goes on and holds the queue until it ends; it must not
        // outlive the logger and the machine folder that the test is about to take away.
        runUntil([&] { return c->operationsManager()->operationCount() == 0; }, std::chrono::seconds(30));
    }
    // So must a revert's or a troubleshooting command's thread.
    runUntil([] { return ZVBackgroundThreads::running() == 0; }, std::chrono::minutes(2));
    if (delegate_) {
        // The observer captures this driver, so it is detached before the members it writes to go
        // away.
        if (auto c = controller()) c->setStateObserver(nullptr);
        delegate_->setQuitHandler(nullptr);
    }
    // Queued tasks may refer to the delegate, so they are dropped while it still exists; the
    // second call drops whatever its destruction queued.
    platform::MainLoop::discardAll();
    delegate_.reset();
    platform::MainLoop::discardAll();
    platform::Authorization::setPromptHandler({});
    platform::Bundle::setBundlePathOverride(std::nullopt);
    ZVLogger::resetSharedLoggerForTesting();
    // The value stays -1 when launch() never ran, and then there is no descriptor to restore.
    if (savedStandardError_ >= 0) {
        ::dup2(savedStandardError_, STDERR_FILENO);
        ::close(savedStandardError_);
    }
}

fs::path HeadlessDriver::externalResourcesPath() const {
    return bundlePath_.parent_path() / ".Resources";
}

void HeadlessDriver::placeDocumentBesideBundle(const std::string& bytes) {
    // Only this folder has to be created, as the constructor made the one inside the bundle.
    // Opening the stream truncates, so a second call replaces the document.
    fs::create_directories(externalResourcesPath());
    std::ofstream(externalResourcesPath() / "Tornvale.cloudconfig", std::ios::binary) << bytes;
}

void HeadlessDriver::placeDocumentInBundle(const std::string& bytes) {
    std::ofstream(bundlePath_ / "Contents" / "Resources" / "Tornvale.cloudconfig", std::ios::binary) << bytes;
}

void HeadlessDriver::launch() {
    // Launch points standard error at the run's log file; the test program keeps its own.
    savedStandardError_ = ::dup(STDERR_FILENO);
    delegate_ = std::make_unique<ZVAppDelegate>();
    // The handler is set before launching so that it also covers a quit during launch.
    delegate_->setQuitHandler([] {});
    delegate_->applicationDidFinishLaunching();
    // The observer is attached only after launch, so the explicit record() supplies the first
    // entry: the state in which launching ended.
    controller()->setStateObserver([this] { record(); });
    record();
}

std::shared_ptr<ZVMainWindowController> HeadlessDriver::controller() const {
    // Null before launch(). state() and record() dereference the result, so they need a launched
    // application.
    return delegate_ ? delegate_->mainWindowController() : nullptr;
}

const ZVMainWindowState& HeadlessDriver::state() const {
    return controller()->state();
}

void HeadlessDriver::record() {
    const ZVMainWindowState& now = controller()->state();
    // The recording view shows a prompt as the window would: its view loads when first shown.
    if (auto prompt = now.promptView; prompt && !prompt->isViewLoaded()) {
        prompt->loadView();
        if (auto credentials = std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(prompt))
            credentials->rootViewDidMoveToWindow(true);
    }
    // Only neighbours are compared: states A, A, B, A are kept as A, B, A, which preserves the
    // order in which pages returned.
    if (states_.empty() || !sameState(states_.back(), now)) states_.push_back(now);
}

bool HeadlessDriver::settled() const {
    // Counts main-loop tasks only. A script that also needs the operation queue idle has to test
    // operationCount() as well.
    return platform::MainLoop::pendingTaskCount() == 0;
}

bool HeadlessDriver::terminated() const {
    return delegate_ && delegate_->terminated();
}

bool HeadlessDriver::showed(const std::function<bool(const ZVMainWindowState&)>& condition) const {
    // Searches the whole history, so a page that came and went between two steps is still found.
    for (const auto& s : states_)
        if (condition(s)) return true;
    return false;
}

bool HeadlessDriver::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return platform::MainLoop::runUntil(condition, limit);
}

bool HeadlessDriver::run(const std::vector<Step>& script, std::chrono::milliseconds perStep) {
    for (const Step& step : script) {
        // Checked before each step but not after the last, so a script may end with the action
        // that quits the application.
        if (terminated()) {
            failure_ = "the application ended before: " + step.what;
            return false;
        }
        // The limit starts afresh for each step: three steps at the default 20 seconds may take up
        // to a minute. On a timeout the text reads, for instance, "never ready to press Next".
        if (!runUntil([&] { return step.ready(*this); }, perStep)) {
            failure_ = "never ready to " + step.what;
            return false;
        }
        step.act(*this);
    }
    return true;
}
