/*
 * Launches the application through the headless driver on a simulated Mac and checks what the
 * delegate leaves behind: menu items, the stored logging switch, temporary folders, the log file,
 * the window and the request to come to the front. Each driver stands for one run of the
 * application, so a second driver in the same test is a later launch that sees the preferences of
 * the first. Work the delegate queues happens only when a test runs the main loop.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "MainLoopTestSupport.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;

namespace {

class ZVAppDelegateTest : public SimMacFixture {};

TEST_F(ZVAppDelegateTest, SupportItemIsShownOnlyOn10_8) {
    // The versions on either side of 10.8 pin the condition to that one release, and 10.14 shows
    // that it doesn't return later.
    const std::pair<int, bool> cases[] = {{7, false}, {8, true}, {9, false}, {14, false}};
    for (const auto& [minor, shown] : cases) {
        SCOPED_TRACE(minor);
        // Set before the driver is made, so that this round's launch already sees the version.
        setOSVersion(10, minor);
        HeadlessDriver driver;
        driver.launch();
        EXPECT_EQ(!driver.delegate().menuItem(ZVMenuItem::support).hidden, shown);
    }
}

TEST_F(ZVAppDelegateTest, MenuItemsAreLocalized) {
    const std::pair<ZVMenuItem, const char*> items[] = {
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
    HeadlessDriver driver;
    driver.launch();
    for (const auto& [item, id] : items) {
        SCOPED_TRACE(id);
        std::string title = driver.delegate().menuItem(item).title;
        // Needed beside the comparison below: a missing text becomes "" there, and an empty title
        // would match it.
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(title, ZVLanguageResourceManager::sharedManager().textForID(id).value_or(""));
    }
}

TEST_F(ZVAppDelegateTest, AdvancedLoggingStartsFromItsStoredSwitchAndTogglesPersistently) {
    auto& defaults = platform::UserDefaults::standard();
    {
        HeadlessDriver driver;
        driver.launch();
        EXPECT_TRUE(driver.delegate().menuItem(ZVMenuItem::advancedLogging).on) << "absent means on";
        // Despite its name this call toggles: here it turns logging off, and in the second run it
        // turns it on again.
        driver.delegate().enableAdvancedLogging();
        EXPECT_FALSE(driver.delegate().menuItem(ZVMenuItem::advancedLogging).on);
        // Absent means on, so a stored false has to be told apart from a key that was never
        // written.
        EXPECT_TRUE(defaults.hasKey("ZVEnableAdvancedLoggingPreferenceKey"));
        EXPECT_FALSE(defaults.boolForKey("ZVEnableAdvancedLoggingPreferenceKey"));
        EXPECT_FALSE(ZVLogger::advancedLoggingEnabled());
    }
    {
        HeadlessDriver driver;  // the next launch
        driver.launch();
        EXPECT_FALSE(driver.delegate().menuItem(ZVMenuItem::advancedLogging).on);
        driver.delegate().enableAdvancedLogging();
        EXPECT_TRUE(driver.delegate().menuItem(ZVMenuItem::advancedLogging).on);
        EXPECT_TRUE(defaults.boolForKey("ZVEnableAdvancedLoggingPreferenceKey"));
    }
}

TEST_F(ZVAppDelegateTest, LaunchSweepsOldTemporaryFoldersLogsToTheRunsFileAndComesToTheFront) {
    // Made before launch so that the sweep finds it. The folder inside means that removing it has
    // to work on a folder that isn't empty.
    fs::create_directories(home() / "ZelvaneTemp99999" / "old-run");
    HeadlessDriver driver;
    driver.launch();
    EXPECT_FALSE(fs::exists(home() / "ZelvaneTemp99999"));
    EXPECT_TRUE(fs::exists(ZVLogger::sharedLogger().logFilePath()));
    // Activation is queued so that it happens once launching has returned.
    EXPECT_TRUE(platform::Workspace::recordedRequests().empty());
    runMainLoopUntil([] { return !platform::Workspace::recordedRequests().empty(); });
    ASSERT_EQ(platform::Workspace::recordedRequests().size(), 1u);
    EXPECT_EQ(platform::Workspace::recordedRequests()[0]["request"], "activate");
    EXPECT_TRUE(driver.state().windowVisible);
    EXPECT_TRUE(driver.state().windowCentered);
}

TEST_F(ZVAppDelegateTest, ClosingTheWindowQuitsAndRemovesTheTemporaryFolder) {
    HeadlessDriver driver;
    driver.launch();
    fs::path temp = ZVExtensions::tempDirectoryPath();
    // Without this check the last expectation would also hold if the folder had never been made.
    ASSERT_TRUE(fs::exists(temp));
    // Closing only starts the shutdown. The application ends later, from the main loop, so the
    // folder is looked at after terminated() turns true.
    driver.controller()->windowShouldClose();
    // Once the final report queued at the result page (which has nothing to send) has ended.
    EXPECT_TRUE(driver.runUntil([&] { return driver.terminated(); }));
    EXPECT_FALSE(driver.state().windowVisible);
    EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
