#include "Controllers/ZVAppDelegate.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMailUtils.h"
#include "Controllers/ZVMainWindowController.h"
#include "Controllers/ZVReportsWait.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Authorization.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace {

constexpr const char* kAdvancedLoggingKey = "ZVEnableAdvancedLoggingPreferenceKey";

void writeToStandardError(const char* line) {
    ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
}

void removeTempFolderOrComplain() {
    if (!ZVUtils::removeTempFolder()) writeToStandardError("ERROR: failed to remove temp folder\n");
}

// Runs a troubleshooting body on a thread started for it (quitting waits for it); its result is
// handed to `finish` on the main thread without waiting, unless the delegate is gone by then. The
// body touches no delegate state.
template <typename Result>
void runOnCommandThread(std::weak_ptr<int> alive, ZVAppDelegate* delegate, Result (*body)(),
                        std::function<void(ZVAppDelegate&, const Result&)> finish) {
    ZVBackgroundThreads::start([alive = std::move(alive), delegate, body, finish = std::move(finish)] {
        Result result = body();
        platform::MainLoop::post([alive, delegate, finish, result] {
            if (alive.lock()) finish(*delegate, result);
        });
    });
}

}  // namespace

ZVAppDelegate::ZVAppDelegate() {
    for (ZVMenuItem item : {ZVMenuItem::startFromBeginning, ZVMenuItem::revertChanges, ZVMenuItem::troubleshoot,
                            ZVMenuItem::renewIPAddress, ZVMenuItem::flushOldCred, ZVMenuItem::restartWireless,
                            ZVMenuItem::createHelpFile, ZVMenuItem::createHelpFileAndEmail,
                            ZVMenuItem::advancedLogging, ZVMenuItem::support})
        menuItems_[item] = ZVMenuItemState{};
    menuItems_[ZVMenuItem::support].title = "Support";
}

ZVAppDelegate::~ZVAppDelegate() = default;

void ZVAppDelegate::menuChanged() {
    if (menuObserver_) menuObserver_();
}

void ZVAppDelegate::applicationDidFinishLaunching() {
    // The support item belongs to 10.8 only.
    if (ZVUtils::numericCompare(ZVUtils::runningOSVersionString(), "10.8") != 0)
        menuItems_[ZVMenuItem::support].hidden = true;

    removeTempFolderOrComplain();
    ZVLogger::sharedLogger().startRedirectingLogs();

    mainWindowController_ = std::make_shared<ZVMainWindowController>();
    mainWindowController_->setWindowWillCloseHandler([this] {
        if (applicationShouldTerminateAfterLastWindowClosed()) terminate();
    });
    mainWindowController_->loadWindowIfNeeded();
    mainWindowController_->center();
    mainWindowController_->showWindow();

    std::weak_ptr<int> alive = aliveToken_;
    platform::MainLoop::post([this, alive] {
        if (alive.lock()) activateApp();
    });
    sheet_.open = false;

    auto& defaults = platform::UserDefaults::standard();
    menuItems_[ZVMenuItem::advancedLogging].on =
        defaults.hasKey(kAdvancedLoggingKey) ? defaults.boolForKey(kAdvancedLoggingKey) : true;

    localizeMenu();
}

void ZVAppDelegate::activateApp() {
    if (terminated_) return;
    platform::Workspace::activateApplication();
}

void ZVAppDelegate::localizeMenu() {
    static const std::pair<ZVMenuItem, const char*> titles[] = {
        {ZVMenuItem::startFromBeginning, "IDS_MENU_STARTFROMBEGINNING"},
        {ZVMenuItem::revertChanges, "IDS_MENU_REVERTCHANGES"},
        {ZVMenuItem::troubleshoot, "IDS_MENU_TROUBLESHOOT"},
        {ZVMenuItem::renewIPAddress, "IDS_MENU_RENEWIP"},
        {ZVMenuItem::flushOldCred, "IDS_MENU_FLUSHCREDENTIALS"},
        {ZVMenuItem::restartWireless, "IDS_MENU_RESTARTSERVICE"},
        {ZVMenuItem::createHelpFile, "IDS_MENU_CREATEHELPFILE"},
        {ZVMenuItem::createHelpFileAndEmail, "IDS_MENU_CREATEANDEMAILHELPFILE"},
        {ZVMenuItem::advancedLogging, "IDS_MENU_ENABLE_ADVANCEDLOGGING"},
    };
    auto& manager = ZVLanguageResourceManager::sharedManager();
    for (const auto& [item, id] : titles) menuItems_[item].title = manager.textForID(id).value_or("");
    menuChanged();
}

void ZVAppDelegate::enableAdvancedLogging() {
    ZVMenuItemState& item = menuItems_[ZVMenuItem::advancedLogging];
    item.on = !item.on;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kAdvancedLoggingKey, item.on);
    defaults.synchronize();
    menuChanged();
}

void ZVAppDelegate::startFromBeginning() {
    std::weak_ptr<ZVMainWindowController> controller = mainWindowController_;
    platform::MainLoop::performOnMain([controller] {
        if (auto wizard = controller.lock()) wizard->startFromBeginning();
    });
}

void ZVAppDelegate::applicationWillTerminate() {
    removeTempFolderOrComplain();
    platform::NotificationCenter::defaultCenter().post("NSApplicationWillTerminateNotification");
}

void ZVAppDelegate::terminate() {
    if (terminated_ || terminating_) return;
    terminating_ = true;
    std::weak_ptr<int> alive = aliveToken_;
    whenReportsSent([this, alive] {
        if (!alive.lock()) return;
        // Nothing queued starts any more, and a running operation is cancelled: its polls stop at
        // their next check, while a step that changes the machine ends whole.
        if (mainWindowController_) mainWindowController_->operationsManager()->removeAllOperation();
        ZVBackgroundThreads::whenAllEnded(ZVBackgroundThreads::quitLimit(), [this, alive] {
            if (!alive.lock()) return;
            // Work that outlived the wait is cut off before anything else ends: the programs it
            // runs end now rather than change the Mac after the application has quit.
            if (ZVBackgroundThreads::endWorkLeftRunning()) exitStatus_ = EXIT_FAILURE;
            terminated_ = true;
            applicationWillTerminate();
            if (quitHandler_) quitHandler_();
        });
    });
}

void ZVAppDelegate::quitAsIfWindowClosed() {
    // Nobody is left to answer a prompt: the administrator prompt (a run's step or a
    // troubleshooting command waits for it) is answered as its Cancel answers it, so that nothing
    // more is authorized and the work waiting for it ends at once rather than hold the quit. The
    // wizard's own prompts and questions end with the window.
    platform::Authorization::cancelPrompts();
    if (mainWindowController_)
        mainWindowController_->windowShouldClose();  // once closed, the quit is under way already
    else
        terminate();
}

void ZVAppDelegate::whenReportsSent(std::function<void()> done) {
    std::vector<std::shared_ptr<ZVActionOperation>> reports;
    if (mainWindowController_) reports = mainWindowController_->reportsInFlight();
    ZVReportsWait::whenFinished(std::move(reports), ZVReportsWait::reportTimeout(), std::move(done));
}

// ---- the progress sheet ----

void ZVAppDelegate::sheetChanged() {
    if (sheetObserver_) sheetObserver_();
}

void ZVAppDelegate::showProgressWindow(const std::string& title) {
    // A command started while the sheet is open reuses it; only its texts and buttons are reset.
    sheet_.open = true;
    sheet_.showInFinderHidden = true;
    sheet_.emailHidden = true;
    sheet_.okEnabled = false;
    sheet_.indicatorHidden = false;
    sheet_.indicatorAnimating = true;
    sheet_.title = title;
    sheet_.text.clear();
    sheetChanged();
}

void ZVAppDelegate::closeProgressSheet() {
    sheet_.open = false;
    sheet_.showInFinderHidden = true;
    sheet_.emailHidden = true;
    sheetChanged();
}

void ZVAppDelegate::showInFinderAction() {
    closeProgressSheet();
    const std::string path = latestHelpFilePath();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) platform::Workspace::selectFile(path);
}

void ZVAppDelegate::sendEmailAction() {
    closeProgressSheet();
    std::weak_ptr<int> alive = aliveToken_;
    platform::MainLoop::post([this, alive, path = latestHelpFilePath()] {
        if (alive.lock()) sendHelpFile(path);
    });
}

void ZVAppDelegate::sendHelpFile(const std::string& path) {
    std::weak_ptr<int> alive = aliveToken_;
    ZVMailUtils::sendFile(path, mainWindowController_ ? mainWindowController_->cloudConfig() : nullptr,
                          [this, alive](bool prepared) {
                              if (alive.lock()) createAndEmailHelpFileDidFinish(prepared);
                          });
}

void ZVAppDelegate::createAndEmailHelpFileDidFinish(bool) {}

std::string ZVAppDelegate::latestHelpFilePath() const {
    std::lock_guard<std::mutex> guard(latestHelpFilePathMutex_);
    return latestHelpFilePath_;
}

void ZVAppDelegate::setLatestHelpFilePath(std::string path) {
    std::lock_guard<std::mutex> guard(latestHelpFilePathMutex_);
    latestHelpFilePath_ = std::move(path);
}

// ---- revert changes and flush old credentials ----

void ZVAppDelegate::revertChanges() {
    std::shared_ptr<ZVMainWindowController> controller = mainWindowController_;
    if (!controller) return;
    // The sign-on polls on the main thread: stopped here, before the revert empties the credentials,
    // so that no late code queues an operation while they go.
    controller->stopBrowserSignOn();
    ZVBackgroundThreads::start([controller]() mutable {
        controller->revertChanges();
        // The wizard is let go on the main thread, where it lives.
        platform::MainLoop::post([done = std::move(controller)] {});
    });
}

void ZVAppDelegate::flushOldCredentials() {
    if (mainWindowController_) mainWindowController_->flushOldCredentials();
}

// ---- renew the IP address ----

void ZVAppDelegate::renewIPAddress() {
    showProgressWindow(ZVLanguageResourceManager::shownText("IDS_RENEW_IP"));
    runOnCommandThread<bool>(aliveToken_, this, &ZVAppDelegate::renewIPAddressImpl,
                             [](ZVAppDelegate& d, const bool& ok) { d.renewIPAddressDidFinish(ok); });
}

bool ZVAppDelegate::renewIPAddressImpl() {
    std::optional<std::string> interface = ZVUtils::wirelessInterfaceName();
    if (!interface) return false;
    const std::string name = ZVCommandLineScript::quotedArgument(*interface);
    // An address cannot be renewed with the radio off.
    ZVCommandLineScript power(ZVStringWithFormat("networksetup -getairportpower %@", name), nullptr);
    power.execute();
    if (!power.error() && power.output() && power.output()->find("Off") != std::string::npos)
        ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(*interface, true), nullptr).execute();
    ZVCommandLineScript renew(ZVStringWithFormat("ipconfig set %@ NONE && ipconfig set %@ DHCP", name, name),
                              ZVAuthorizationManager::authorization());
    renew.execute();
    return renew.error() == nullptr;
}

void ZVAppDelegate::renewIPAddressDidFinish(bool succeeded) {
    sheet_.title =
        ZVLanguageResourceManager::shownText(succeeded ? "IDS_RENEW_IP_DONE" : "IDS_MESSAGE_USER_RENEW_IP_FAILED");
    sheet_.okEnabled = true;
    sheetChanged();
}

// ---- restart the Wi-Fi service ----

void ZVAppDelegate::restartWirelessOrWiredService() {
    showProgressWindow(ZVLanguageResourceManager::shownText("IDS_RESTARTING_SERVICES"));
    runOnCommandThread<bool>(aliveToken_, this, &ZVAppDelegate::restartWirelessOrWiredServiceImpl,
                             [](ZVAppDelegate& d, const bool& ok) { d.restartWirelessOrWiredServiceDidFinish(ok); });
}

bool ZVAppDelegate::restartWirelessOrWiredServiceImpl() {
    std::optional<std::string> interface = ZVUtils::wirelessInterfaceName();
    if (!interface) return false;
    ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(*interface, false), nullptr).execute();
    ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(*interface, true), nullptr).execute();
    const std::string name = ZVCommandLineScript::quotedArgument(*interface);
    ZVCommandLineScript restart(ZVStringWithFormat("ifconfig %@ down && ifconfig %@ up", name, name),
                                ZVAuthorizationManager::authorization());
    restart.execute();
    return restart.error() == nullptr;
}

void ZVAppDelegate::restartWirelessOrWiredServiceDidFinish(bool succeeded) {
    sheet_.title = ZVLanguageResourceManager::shownText(succeeded ? "IDS_RESTARTING_SERVICES_DONE"
                                                                  : "IDS_MESSAGE_USER_RENEW_IP_FAILED");
    sheet_.okEnabled = true;
    sheetChanged();
}

// ---- the help file ----

void ZVAppDelegate::createHelpFile() {
    showProgressWindow(ZVLanguageResourceManager::shownText("IDS_MENU_CREATEHELPFILE"));
    runOnCommandThread<HelpFileResult>(aliveToken_, this, &ZVAppDelegate::createHelpFileImpl,
                                       [](ZVAppDelegate& d, const HelpFileResult& result) {
                                           d.setLatestHelpFilePath(result.path.value_or(""));
                                           d.createHelpFileDidFinish(result.error);
                                       });
}

ZVAppDelegate::HelpFileResult ZVAppDelegate::createHelpFileImpl() {
    HelpFileResult result;
    result.path = ZVLogger::sharedLogger().createHelpFile(&result.error);
    return result;
}

void ZVAppDelegate::createHelpFileDidFinish(const ZVErrorPtr&) {
    // Failures are not shown: Show in Finder then finds nothing to reveal.
    sheet_.title = ZVLanguageResourceManager::shownText("IDS_MENU_CREATEHELPFILE");
    sheet_.indicatorAnimating = false;
    sheet_.indicatorHidden = true;
    sheet_.okEnabled = true;
    sheet_.showInFinderHidden = false;
    sheet_.emailHidden = false;
    sheetChanged();
}

// ---- clean-up ----

void ZVAppDelegate::performCleanup() {
    showProgressWindow(ZVLanguageResourceManager::shownText("IDS_REMOVE_TEMPORARY_FILES"));
    runOnCommandThread<bool>(aliveToken_, this, &ZVAppDelegate::performCleanupImpl,
                             [](ZVAppDelegate& d, const bool& ok) { d.cleanupDidFinish(ok); });
}

bool ZVAppDelegate::performCleanupImpl() {
    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    if (!authorization) return false;
    // This run's temporary files: every entry of its temporary folder but the log folder, which
    // holds the open log file and goes into a later help archive. Listed before the removal
    // script's own file is written there.
    const std::filesystem::path temp = ZVExtensions::tempDirectoryPath();
    const std::filesystem::path logFolder = std::filesystem::path(ZVExtensions::tempLogDirectoryPath()).filename();
    std::string words;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != logFolder) words += " " + ZVCommandLineScript::quotedArgument(it->path().string());
    if (!words.empty()) ZVCommandLineScript("rm -rf --" + words + "\n", authorization).execute();
    return true;
}

void ZVAppDelegate::cleanupDidFinish(bool succeeded) {
    if (succeeded) {
        sheet_.title = ZVLanguageResourceManager::shownText("IDS_REMOVE_TEMPORARY_FILES");
        sheet_.text = ZVLanguageResourceManager::shownText("IDS_REQUIRE_REBOOT");
    }
    sheet_.okEnabled = true;
    sheetChanged();
}
