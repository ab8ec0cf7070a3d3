#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Utils/ZVError.h"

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

// The troubleshooting commands' progress sheet over the wizard window: what a sheet view draws.
struct ZVProgressSheetState {
    bool open = false;                // shown over the wizard window
    std::string title;                // progressWindowTitle
    std::string text;                 // progressWindowText, the second text (the clean-up's advice)
    bool okEnabled = false;           // progressWindowOkButton: ends the sheet
    bool showInFinderHidden = true;   // progressWindowShowInFinderButton
    bool emailHidden = true;          // progressWindowEmailButton
    bool indicatorHidden = false;     // progressWindowProgressIndicator (indeterminate)
    bool indicatorAnimating = false;
};

// The application delegate: launch order, the menu's texts and switches, the troubleshooting
// commands with their progress sheet, and termination. Toolkit-free: a menu view draws
// menuItems(), a sheet view draws progressSheet(), and both forward choices.
//
// A sheet command shows the sheet, runs its body on a thread started for it and queues its finish
// for the main thread, where the sheet shows the outcome and OK is enabled. Commands may overlap:
// they share the sheet and the last report wins.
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

    // ---- troubleshooting commands (main thread) ----
    // Undoes the run's changes on a new thread (the wizard's revertChanges); the wizard then
    // starts from the beginning.
    void revertChanges();
    // Forgets the run's credentials and asks for them again (the wizard's flushOldCredentials).
    void flushOldCredentials();
    // Renews the Wi-Fi interface's address: power on when it is off, then DHCP anew (as root).
    void renewIPAddress();
    // Switches Wi-Fi off and on, then takes the interface down and up (as root).
    void restartWirelessOrWiredService();
    // Makes the help archive; the sheet then offers Show in Finder and E-mail.
    void createHelpFile();
    // Removes this run's temporary files with administrator rights (no menu item of its own).
    void performCleanup();

    // The bodies, run on the commands' own threads; each answers whether it succeeded.
    static bool renewIPAddressImpl();
    static bool restartWirelessOrWiredServiceImpl();
    static bool performCleanupImpl();
    struct HelpFileResult {
        std::optional<std::string> path;
        ZVErrorPtr error;
    };
    static HelpFileResult createHelpFileImpl();

    // Their reports, on the main thread.
    void renewIPAddressDidFinish(bool succeeded);
    void restartWirelessOrWiredServiceDidFinish(bool succeeded);
    void createHelpFileDidFinish(const ZVErrorPtr& error);
    void cleanupDidFinish(bool succeeded);
    // The help file's mail was prepared (or not); nothing follows from it.
    void createAndEmailHelpFileDidFinish(bool prepared);

    // ---- the progress sheet ----
    // Opens the sheet (or reuses the open one) with the title, the indicator turning, OK disabled.
    void showProgressWindow(const std::string& title);
    void closeProgressSheet();
    // OK.
    void endProgressSheet() { closeProgressSheet(); }
    // Show in Finder: closes the sheet and reveals the latest help archive, when there is one.
    void showInFinderAction();
    // E-mail: closes the sheet and queues the archive's mail for the main thread.
    void sendEmailAction();
    void sendHelpFile(const std::string& path);
    const ZVProgressSheetState& progressSheet() const { return sheet_; }
    // Called after every change of the sheet's state.
    void setSheetObserver(std::function<void()> observer) { sheetObserver_ = std::move(observer); }

    // The help archive made last ("" before the first).
    std::string latestHelpFilePath() const;
    void setLatestHelpFilePath(std::string path);

    // Ends the application: once the reports already under way have been sent (at most for a
    // report's request time-out), the operations left are cancelled; once the application's own
    // threads have ended (a revert, a troubleshooting command, an operation's work, at most for
    // ZVBackgroundThreads::quitLimit, after which what still runs is cut off and the programs it
    // started are ended), applicationWillTerminate, then the run loop's quit handler. The main
    // loop runs meanwhile; at once when nothing is under way.
    void terminate();
    // A request to end from outside the window (a signal): the same quit as closing the window,
    // once every administrator prompt still open has been answered as its Cancel answers it
    // (platform::Authorization::cancelPrompts).
    void quitAsIfWindowClosed();
    // The process's exit status once terminated: 0, or EXIT_FAILURE when work was cut off.
    int exitStatus() const { return exitStatus_; }
    // The wait of terminate on its own: `done` runs on the main thread once the reports already
    // under way have been sent, or their request time-out has passed.
    void whenReportsSent(std::function<void()> done);
    // How the run loop is left (the Qt application's quit, or a headless driver's flag).
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    const std::shared_ptr<ZVMainWindowController>& mainWindowController() const { return mainWindowController_; }
    const std::map<ZVMenuItem, ZVMenuItemState>& menuItems() const { return menuItems_; }
    const ZVMenuItemState& menuItem(ZVMenuItem item) const { return menuItems_.at(item); }
    // Called after every change of the menu's state.
    void setMenuObserver(std::function<void()> observer) { menuObserver_ = std::move(observer); }
    bool isPrograssWindowClosed() const { return !sheet_.open; }
    bool terminated() const { return terminated_; }

private:
    void menuChanged();
    void sheetChanged();

    std::shared_ptr<ZVMainWindowController> mainWindowController_;
    std::map<ZVMenuItem, ZVMenuItemState> menuItems_;
    std::function<void()> menuObserver_;
    std::function<void()> quitHandler_;
    std::function<void()> sheetObserver_;
    ZVProgressSheetState sheet_;  // closed at launch
    mutable std::mutex latestHelpFilePathMutex_;
    std::string latestHelpFilePath_;
    bool terminated_ = false;
    int exitStatus_ = 0;
    bool terminating_ = false;  // waiting for reports before terminating
    // Work queued for later checks this first, so a delegate that is gone is never called.
    std::shared_ptr<int> aliveToken_ = std::make_shared<int>(0);
};
