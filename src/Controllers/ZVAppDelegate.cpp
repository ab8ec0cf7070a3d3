#include "Controllers/ZVAppDelegate.h"

#include <unistd.h>

#include <cstring>

#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Utils/ZVUtils.h"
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
    isPrograssWindowClosed_ = true;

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
    if (terminated_) return;
    terminated_ = true;
    applicationWillTerminate();
    if (quitHandler_) quitHandler_();
}
