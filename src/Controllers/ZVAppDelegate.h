#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

class ZVMainWindowController;

// The items of the application's menus that the delegate drives (the menu's outlets).
enum class ZVMenuItem {
    startFromBeginning,
    revertChanges,
    troubleshoot,
    renewIPAddress,
    flushOldCred,
    restartWireless,
    createHelpFile,
    createHelpFileAndEmail,
    advancedLogging,
    support,
};

struct ZVMenuItemState {
    std::string title;
    bool hidden = false;
    bool on = false;  // the check mark
};

// The application delegate: launch order, the menu's texts and switches, and termination.
// Toolkit-free: a menu view draws menuItems() and forwards choices.
class ZVAppDelegate {
public:
    ZVAppDelegate();
    ~ZVAppDelegate();
    ZVAppDelegate(const ZVAppDelegate&) = delete;
    ZVAppDelegate& operator=(const ZVAppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // Removes the temporary folders; called once when the application terminates.
    void applicationWillTerminate();
    // Closing the wizard window quits the application.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Brings the application to the front.
    void activateApp();
    void localizeMenu();

    // The advanced-logging menu command: toggles the item and stores the switch at once.
    void enableAdvancedLogging();
    // The start-over menu command: the wizard starts from the beginning, on the main thread.
    void startFromBeginning();

    // Ends the application: applicationWillTerminate, then the run loop's quit handler.
    void terminate();
    // How the run loop is left (the Qt application's quit, or a headless driver's flag).
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    const std::shared_ptr<ZVMainWindowController>& mainWindowController() const { return mainWindowController_; }
    const std::map<ZVMenuItem, ZVMenuItemState>& menuItems() const { return menuItems_; }
    const ZVMenuItemState& menuItem(ZVMenuItem item) const { return menuItems_.at(item); }
    // Called after every change of the menu's state.
    void setMenuObserver(std::function<void()> observer) { menuObserver_ = std::move(observer); }
    bool isPrograssWindowClosed() const { return isPrograssWindowClosed_; }
    bool terminated() const { return terminated_; }

private:
    void menuChanged();

    std::shared_ptr<ZVMainWindowController> mainWindowController_;
    std::map<ZVMenuItem, ZVMenuItemState> menuItems_;
    std::function<void()> menuObserver_;
    std::function<void()> quitHandler_;
    bool isPrograssWindowClosed_ = true;
    bool terminated_ = false;
    // Work queued for later checks this first, so a delegate that is gone is never called.
    std::shared_ptr<int> aliveToken_ = std::make_shared<int>(0);
};
