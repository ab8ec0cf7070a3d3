/*
 * Runs the troubleshooting commands of the application delegate through a headless driver on a
 * simulated Mac, and checks the progress sheet together with the tool calls the machine recorded.
 * A test first prepares the machine (administrator answer, Wi-Fi power, system version), then
 * starts a command, waits until the sheet enables OK, and only then reads titles, calls and files.
 * The sheet, the call log and the machine state carry over between commands of one test, so where
 * a test runs several, their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Controllers/ZVAppDelegate.h"
#include "HeadlessDriver.h"
#include "Machine.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An ID without a text gives an empty string, so a comparison with it passes only when the other
// side is empty too.
std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

// The network tools' calls: argv and whether they ran as root.
std::vector<std::pair<json, bool>> networkCalls(const std::vector<json>& calls) {
    // Log order is kept, since the tests compare whole sequences. A record without "privileged"
    // counts as not root, but a matching record must have "argv", because the record is const and
    // the key is not created on access.
    std::vector<std::pair<json, bool>> found;
    for (const auto& call : calls) {
        const std::string tool = call.value("tool", "");
        if (tool == "networksetup" || tool == "ipconfig" || tool == "ifconfig")
            found.emplace_back(call["argv"], call.value("privileged", false));
    }
    return found;
}

class ZVTroubleshootingCommandsTest : public SimMacFixture {
protected:
    // The application is launched here, so whatever a test body changes on the machine changes
    // under a running application.
    void SetUp() override {
        SimMacFixture::SetUp();
        driver_ = std::make_unique<HeadlessDriver>();
        driver_->launch();
    }
    void TearDown() override {
        // The driver goes before the fixture it was launched on, in the reverse order of SetUp.
        driver_.reset();
        SimMacFixture::TearDown();
    }
    ZVAppDelegate& delegate() { return driver_->delegate(); }
    // Asks the delegate on every call, so the condition in waitForReport sees the current state
    // and not an earlier one.
    const ZVProgressSheetState& sheet() { return delegate().progressSheet(); }
    // Waits until the command running under the sheet has reported.
    void waitForReport() { ASSERT_TRUE(driver_->runUntil([&] { return sheet().okEnabled; })); }
    void setWiFiPower(bool on) {
        editMachine([&](json& m) { m["wifi"]["power"] = on; });
    }
    void removeWiFi() {
        editMachine([](json& m) {
            auto& interfaces = m["network"]["interfaces"];
            // Erasing returns the iterator to the following entry, so only kept entries are
            // stepped over; stepping in both cases would skip the entry after a removed one.
            for (auto it = interfaces.begin(); it != interfaces.end();)
                it = (*it)["kind"] == "IEEE80211" ? interfaces.erase(it) : it + 1;
        });
    }
    // Runs one sheet command to its report and checks the sheet on the way.
    void runCommand(void (ZVAppDelegate::*command)(), const char* runningTitle) {
        (delegate().*command)();
        // Checked before the driver runs anything further: the command has to return with the
        // sheet open and its work still pending. One that finished its work before returning would
        // already have OK enabled.
        EXPECT_TRUE(sheet().open);
        EXPECT_FALSE(delegate().isPrograssWindowClosed());
        EXPECT_EQ(sheet().title, text(runningTitle));
        EXPECT_FALSE(sheet().okEnabled) << "OK waits for the report";
        EXPECT_TRUE(sheet().indicatorAnimating);
        // A timeout ends only waitForReport, not the calling test, so the checks after it still
        // run and may fail as well.
        waitForReport();
    }

    std::unique_ptr<HeadlessDriver> driver_;
};

TEST_F(ZVTroubleshootingCommandsTest, RenewSwitchesPowerOnFirstThenRenewsTheLeaseAsRoot) {
    answerAdminPrompt(kAdminPassword);
    setWiFiPower(false);
    runCommand(&ZVAppDelegate::renewIPAddress, "IDS_RENEW_IP");
    // Comparing the whole list fixes order, count and rights at once. Power is off, so the query
    // is followed by a switch-on; only the two ipconfig steps, which drop the lease and ask for a
    // new one, run as root.
    EXPECT_EQ(networkCalls(toolCalls()), (std::vector<std::pair<json, bool>>{
                                             {json({"networksetup", "-getairportpower", "en0"}), false},
                                             {json({"networksetup", "-setairportpower", "en0", "on"}), false},
                                             {json({"ipconfig", "set", "en0", "NONE"}), true},
                                             {json({"ipconfig", "set", "en0", "DHCP"}), true},
                                         }));
    // Read from the simulated machine, which shows that the switch took effect and was not merely
    // called.
    EXPECT_TRUE(simmac::machine()["wifi"]["power"].get<bool>());
    EXPECT_EQ(sheet().title, text("IDS_RENEW_IP_DONE"));
    EXPECT_TRUE(sheet().indicatorAnimating) << "the indicator turns until the sheet is closed";
    EXPECT_TRUE(sheet().showInFinderHidden);
    delegate().endProgressSheet();
    EXPECT_TRUE(delegate().isPrograssWindowClosed());
}

TEST_F(ZVTroubleshootingCommandsTest, RenewWithPowerOnOnlyRenews) {
    answerAdminPrompt(kAdminPassword);
    runCommand(&ZVAppDelegate::renewIPAddress, "IDS_RENEW_IP");
    auto calls = networkCalls(toolCalls());
    // The four calls of the previous test less the switch-on, as the machine starts with Wi-Fi
    // power on. The size is asserted because the lines below index into the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, json({"networksetup", "-getairportpower", "en0"}));
    EXPECT_EQ(calls[1].first, json({"ipconfig", "set", "en0", "NONE"}));
    EXPECT_EQ(sheet().title, text("IDS_RENEW_IP_DONE"));
}

TEST_F(ZVTroubleshootingCommandsTest, RestartCyclesPowerThenTheInterfaceAsRoot) {
    answerAdminPrompt(kAdminPassword);
    runCommand(&ZVAppDelegate::restartWirelessOrWiredService, "IDS_RESTARTING_SERVICES");
    // No power query comes first, unlike renewing. The radio is cycled as the user, the interface
    // as root.
    EXPECT_EQ(networkCalls(toolCalls()), (std::vector<std::pair<json, bool>>{
                                             {json({"networksetup", "-setairportpower", "en0", "off"}), false},
                                             {json({"networksetup", "-setairportpower", "en0", "on"}), false},
                                             {json({"ifconfig", "en0", "down"}), true},
                                             {json({"ifconfig", "en0", "up"}), true},
                                         }));
    EXPECT_TRUE(simmac::machine()["wifi"]["power"].get<bool>());
    EXPECT_EQ(sheet().title, text("IDS_RESTARTING_SERVICES_DONE"));
}

TEST_F(ZVTroubleshootingCommandsTest, On10_5PowerIsSwitchedWithoutAnInterfaceName) {
    setOSVersion(10, 5, 8);
    answerAdminPrompt(kAdminPassword);
    setWiFiPower(false);
    runCommand(&ZVAppDelegate::renewIPAddress, "IDS_RENEW_IP");
    // Started while the sheet of the first command is still open with OK enabled, so the wait
    // below depends on the new command switching OK off first.
    delegate().restartWirelessOrWiredService();
    waitForReport();
    std::vector<json> power;
    for (const auto& [argv, privileged] : networkCalls(toolCalls()))
        if (argv[1] == "-setairportpower") power.push_back(argv);
    // The first "on" comes from renewing with power off, the "off" and "on" from the restart. Each
    // argv has three elements, where later systems get "en0" as a fourth before the state.
    EXPECT_EQ(power, (std::vector<json>{json({"networksetup", "-setairportpower", "on"}),
                                        json({"networksetup", "-setairportpower", "off"}),
                                        json({"networksetup", "-setairportpower", "on"})}));
}

// A refused administrator prompt: the root step runs as the user, the tool refuses, and the sheet
// says the command failed.
TEST_F(ZVTroubleshootingCommandsTest, RefusedAuthorizationReportsFailure) {
    // No administrator answer is set in this test, which is what makes the prompt refused. The
    // tool named in each case is the one that needs root.
    struct Case {
        void (ZVAppDelegate::*command)();
        const char* runningTitle;
        const char* tool;
    } cases[] = {{&ZVAppDelegate::renewIPAddress, "IDS_RENEW_IP", "ipconfig"},
                 {&ZVAppDelegate::restartWirelessOrWiredService, "IDS_RESTARTING_SERVICES", "ifconfig"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // Each case starts with an empty call log, so the last call examined below cannot come
        // from the case before.
        fs::remove(root() / "var/log/calls.jsonl");
        runCommand(c.command, c.runningTitle);
        // Both commands share one failure text, although its ID mentions only renewing.
        EXPECT_EQ(sheet().title, text("IDS_MESSAGE_USER_RENEW_IP_FAILED"));
        auto calls = toolCalls();
        ASSERT_FALSE(calls.empty());
        // The refused step must be the last call, so nothing is run after it. For renewing, that
        // means the sequence stops at ipconfig.
        EXPECT_EQ(calls.back()["tool"], c.tool);
        EXPECT_FALSE(calls.back()["privileged"].get<bool>());
        EXPECT_NE(calls.back()["status"], 0);
        delegate().endProgressSheet();
    }
    // One prompt for each of the two cases. Remembering the refusal would give 1, and asking again
    // within a command would give more than 2.
    EXPECT_EQ(adminPromptCount(), 2) << "a refused prompt is asked again next time";
}

TEST_F(ZVTroubleshootingCommandsTest, WithoutWiFiNothingRunsAndTheCommandsFail) {
    removeWiFi();
    // The prompt would be granted if it appeared, so the count of 0 at the end means it was never
    // shown.
    answerAdminPrompt(kAdminPassword);
    runCommand(&ZVAppDelegate::renewIPAddress, "IDS_RENEW_IP");
    EXPECT_EQ(sheet().title, text("IDS_MESSAGE_USER_RENEW_IP_FAILED"));
    delegate().restartWirelessOrWiredService();  // reuses the open sheet
    // The first report left OK enabled. If it stayed so, the wait below would be met by the old
    // report.
    EXPECT_FALSE(sheet().okEnabled);
    EXPECT_EQ(sheet().title, text("IDS_RESTARTING_SERVICES"));
    waitForReport();
    EXPECT_EQ(sheet().title, text("IDS_MESSAGE_USER_RENEW_IP_FAILED"));
    EXPECT_TRUE(networkCalls(toolCalls()).empty());
    EXPECT_EQ(adminPromptCount(), 0);
}

// The help file: the sheet offers Show in Finder, which reveals the archive on the Desktop, and
// E-mail, which drafts the mail with it.
TEST_F(ZVTroubleshootingCommandsTest, HelpFileThenShowInFinderAndEmail) {
    answerAdminPrompt(kAdminPassword);
    runCommand(&ZVAppDelegate::createHelpFile, "IDS_MENU_CREATEHELPFILE");
    EXPECT_EQ(sheet().title, text("IDS_MENU_CREATEHELPFILE"));
    EXPECT_FALSE(sheet().showInFinderHidden);
    EXPECT_FALSE(sheet().emailHidden);
    EXPECT_TRUE(sheet().indicatorHidden);
    EXPECT_FALSE(sheet().indicatorAnimating);
    const std::string archive = delegate().latestHelpFilePath();
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(fs::path(archive).parent_path(), home() / "Desktop");
    ASSERT_TRUE(fs::exists(archive));

    // Show in Finder also closes the sheet and hides its own button again, so the e-mail half
    // needs a second run of the command.
    delegate().showInFinderAction();
    EXPECT_TRUE(delegate().isPrograssWindowClosed());
    EXPECT_TRUE(sheet().showInFinderHidden);
    auto requests = platform::Workspace::recordedRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), json({{"request", "selectFile"}, {"path", archive}}));

    runCommand(&ZVAppDelegate::createHelpFile, "IDS_MENU_CREATEHELPFILE");
    EXPECT_TRUE(sheet().showInFinderHidden == false);
    delegate().sendEmailAction();
    EXPECT_TRUE(delegate().isPrograssWindowClosed());
    const fs::path drafts = root() / "var/mail";
    // The draft may appear only after the action returns. The existence check comes first because
    // is_empty throws on a missing folder.
    ASSERT_TRUE(driver_->runUntil([&] { return fs::exists(drafts) && !fs::is_empty(drafts); }));
    std::ifstream in(drafts / "outlook.jsonl");
    std::ifstream mail(drafts / "mail.jsonl");
    std::string line;
    // Either mail client may have taken the draft. Reading from a file that could not be opened
    // fails, and the other one is tried.
    ASSERT_TRUE(std::getline(mail, line) || std::getline(in, line));
    // The path is asked for again, because the second run made an archive after the one held in
    // `archive`.
    EXPECT_EQ(json::parse(line)["attachments"], json::array({delegate().latestHelpFilePath()}));
}

TEST_F(ZVTroubleshootingCommandsTest, ShowInFinderRevealsNothingWithoutAnArchive) {
    delegate().showInFinderAction();  // before any archive
    runCommand(&ZVAppDelegate::createHelpFile, "IDS_MENU_CREATEHELPFILE");
    // No administrator answer is set here, yet an archive has to be made.
    ASSERT_FALSE(delegate().latestHelpFilePath().empty());
    // The delegate still holds the path, so it has to look for the file at the moment of the
    // click.
    fs::remove(delegate().latestHelpFilePath());  // the user moved it away
    const size_t before = platform::Workspace::recordedRequests().size();
    delegate().showInFinderAction();
    EXPECT_EQ(platform::Workspace::recordedRequests().size(), before);
    // The count above covers only the second click; going through all requests covers the first
    // one too.
    for (const auto& request : platform::Workspace::recordedRequests()) EXPECT_NE(request["request"], "selectFile");
}

// The clean-up removes this run's temporary files but keeps the log folder; without the
// administrator nothing is removed and the sheet keeps its title.
TEST_F(ZVTroubleshootingCommandsTest, CleanupRemovesTemporaryFilesWithAdministratorRights) {
    const fs::path temp = ZVExtensions::tempDirectoryPath();
    const fs::path logFolder = ZVExtensions::tempLogDirectoryPath();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the clean-up starts.
    std::ofstream(temp / "enrolledTornvale.p12") << "p12";
    // A folder with content, which a plain removal of single files would leave behind.
    fs::create_directories(temp / "vantrel_tmp" / "inner");
    // The quote, the space and the $( ) would change meaning if the name reached a shell unquoted.
    std::ofstream(temp / "it's $(odd).cer") << "x";

    runCommand(&ZVAppDelegate::performCleanup, "IDS_REMOVE_TEMPORARY_FILES");
    // The notice about restarting belongs to a successful clean-up only, so it must be absent
    // after the refusal.
    EXPECT_TRUE(sheet().text.empty());
    EXPECT_TRUE(fs::exists(temp / "enrolledTornvale.p12"));

    answerAdminPrompt(kAdminPassword);
    runCommand(&ZVAppDelegate::performCleanup, "IDS_REMOVE_TEMPORARY_FILES");
    EXPECT_EQ(sheet().title, text("IDS_REMOVE_TEMPORARY_FILES"));
    EXPECT_EQ(sheet().text, text("IDS_REQUIRE_REBOOT"));
    EXPECT_FALSE(fs::exists(temp / "enrolledTornvale.p12"));
    EXPECT_FALSE(fs::exists(temp / "vantrel_tmp"));
    EXPECT_FALSE(fs::exists(temp / "it's $(odd).cer"));
    EXPECT_TRUE(fs::exists(logFolder));
    // Nothing but the log folder may be left directly under the temporary folder. Paths are
    // compared as spelled, so both functions must build them from the same base.
    for (const auto& entry : fs::directory_iterator(temp)) EXPECT_EQ(entry.path(), logFolder);
}

}  // namespace
