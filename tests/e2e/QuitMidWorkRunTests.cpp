#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "KeychainTestIdentities.h"
#include "KeychainToolRun.h"
#include "Machine.h"
#include "PkiTestAuthority.h"
#include "SignedDocuments.h"
#include "SimMacFixture.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

// Quitting in the middle of work that changes the Mac: the application ends only once that work
// has ended, so nothing of it changes the Mac after the application has quit, and a process that
// quits so ends cleanly.
namespace {

// The network settings of a Mac before 10.7: the user's preferences (EAP profiles, ByHost
// bindings) and the system's (SystemConfiguration and AirPort preferences), with every file in them.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;

void PrintTo(const FileState& state, std::ostream* out) {
    *out << state.bytes.size() << " bytes, inode " << state.inode;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

Snapshot snapshot(const std::vector<fs::path>& folders) {
    Snapshot files;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            files[it->path().string()] = {readFile(it->path()), st.st_ino};
        }
    }
    return files;
}

// A rename of the network files' write-back that takes a second, and leaves `marker` when it starts.
fs::path makeSlowRename(const fs::path& folder, const fs::path& marker) {
    const fs::path script = folder / "slow-rename";
    writeFile(script, "#!/bin/sh\n: > '" + marker.string() + "'\nsleep 1\nexec mv -f \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// How long a quit test watches the Mac after the application ended: longer than one slowed rename.
constexpr auto kWatchAfterQuit = std::chrono::milliseconds(2500);

class QuitMidWorkTest : public SimMacFixture {
protected:
    std::vector<fs::path> networkFolders() const {
        return {home() / "Library" / "Preferences", root() / "Library" / "Preferences" / "SystemConfiguration"};
    }
    fs::path eapProfilesPath() const {
        return home() / "Library" / "Preferences" / "com.apple.eap.profiles.plist";
    }
    // The identity the Wi-Fi action binds, as a credentials action ("C1") would have enrolled it.
    static void addEnrolledIdentity() {
        addEnrolledTestIdentity(pki::TestAuthority::make("Campus CA", 1), "Tornvale Vantrel - quit - 1");
    }
    // Watches the application's quit: what the network files held then, and whether work still ran.
    void watchQuit(HeadlessDriver& driver) {
        driver.delegate().setQuitHandler([this] {
            atQuit_ = snapshot(networkFolders());
            runningAtQuit_ = ZVBackgroundThreads::running();
        });
    }
    // Slows this process's write-backs down (see makeSlowRename); renamingMarker() shows one renaming.
    fs::path renamingMarker() const { return root() / "renaming"; }
    void slowDownRenames() {
        ZVAddWlanActionOperationHelper::setRenameCommandForTesting(makeSlowRename(root(), renamingMarker()).string());
    }
    // Closes the window once a write-back renames, and runs the application until it has quit.
    bool closeWhileRenaming(HeadlessDriver& driver, std::chrono::milliseconds limit) {
        watchQuit(driver);
        if (!driver.runUntil([&] { return fs::exists(renamingMarker()); }, limit)) return false;
        driver.controller()->windowShouldClose();
        return driver.runUntil([&] { return driver.terminated(); }, std::chrono::minutes(2));
    }
    // The application quit once no work of its own ran, and the network files stay as they were then.
    void expectNothingRanOnOrChangedAfterTheQuit() {
        EXPECT_EQ(runningAtQuit_, 0u);
        std::this_thread::sleep_for(kWatchAfterQuit);
        EXPECT_EQ(snapshot(networkFolders()), atQuit_);
    }
    Snapshot atQuit_;
    std::size_t runningAtQuit_ = 1;

    // The application's temporary folders in the home folder ("ZelvaneTemp<pid>").
    std::vector<std::string> temporaryFolders() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home()))
            if (entry.path().filename().string().rfind("ZelvaneTemp", 0) == 0) names.push_back(entry.path().filename());
        return names;
    }

    std::vector<std::string> eapProfileNames() const {
        std::vector<std::string> names;
        ZVPropertyList list = ZVPropertyList::fromData(readFile(eapProfilesPath()));
        for (const auto& profile : list.valueForKey("Profiles").items())
            names.push_back(profile.stringForKey("UserDefinedName").value_or(""));
        return names;
    }
};

// ---- a separate process: the application's own exit path ----------------------------------

const char* kWelcomeDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name></organization>"
    "<deviceConfiguration id=\"quit\"><name>Campus</name><showWelcomeScreen>true</showWelcomeScreen>"
    "<description>Welcome</description>"
    "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>"
    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name>"
    "<SSID><name>Campus Secure</name></SSID><EAP><eapMethod>tls</eapMethod></EAP></WLANProfile></action>"
    "</deviceConfiguration></zelvaneResponse>";

class QuitProcessTest : public QuitMidWorkTest {
protected:
    void SetUp() override {
        QuitMidWorkTest::SetUp();
        setOSVersion(10, 6, 8);
        driver_ = std::make_unique<HeadlessDriver>();  // lays the bundle out; the probe launches it
        driver_->placeDocumentBesideBundle(kWelcomeDocument);
    }

    std::vector<std::pair<std::string, std::string>> probeEnvironment() const {
        return {{"ZV_BUNDLE_PATH", driver_->bundlePath().string()}, {"ZV_PROBE_ADMIN_PASSWORD", kAdminPassword}};
    }

    // Runs the probe to its end; its exit status (-1 when it did not exit by itself).
    int runProbe(const std::vector<std::string>& arguments) {
        KeychainToolResult run = runTestProgram(ZV_QUIT_PROBE, arguments, probeEnvironment());
        if (run.status != 0) ADD_FAILURE() << "the probe said:\n" << run.out << run.err;
        return run.status;
    }

    // The four network files as an earlier run left them (the document's EAP profile among
    // another one), as they are then.
    Snapshot layOutNetworkFiles() {
        std::vector<ZVPropertyList> entries;
        for (const char* name : {"WPA: Campus Secure", "Home"}) {
            entries.push_back(ZVPropertyList::dictionary());
            entries.back().setValue("UserDefinedName", ZVPropertyList::string(name));
        }
        ZVPropertyList profiles = ZVPropertyList::dictionary();
        profiles.setValue("Profiles", ZVPropertyList::array(entries));
        writeFile(eapProfilesPath(), profiles.xmlData());
        const std::string empty = ZVPropertyList::dictionary().xmlData();
        ZVAddWlanActionOperationHelper paths;
        for (const std::string& path :
             {paths.eapBindingsPath(), paths.preferencesPath(), paths.airportPreferenecesPath()})
            writeFile(platform::Paths::resolve(path), empty);
        return snapshot(networkFolders());
    }

    // Every one of the four files was replaced and nothing lies beside them (no written copy, no
    // second name of a replaced file), and nothing changes after the process has ended.
    void expectEveryFileRevertedAndNothingChangingAfterTheProcess(const Snapshot& before) {
        const Snapshot atExit = snapshot(networkFolders());
        std::this_thread::sleep_for(kWatchAfterQuit);
        EXPECT_EQ(snapshot(networkFolders()), atExit);
        ASSERT_EQ(atExit.size(), 4u);
        for (const auto& [path, state] : before) {
            ASSERT_TRUE(atExit.count(path)) << path;
            EXPECT_NE(atExit.at(path).inode, state.inode) << path << " was not written back";
        }
        EXPECT_EQ(eapProfileNames(), std::vector<std::string>{"Home"});
    }

    std::unique_ptr<HeadlessDriver> driver_;
};

TEST_F(QuitProcessTest, ClosingTheWindowMidRevertEndsTheProcessOnlyOnceTheNetworkFilesAreReverted) {
    const Snapshot before = layOutNetworkFiles();
    ASSERT_EQ(before.size(), 4u);

    EXPECT_EQ(runProbe({"revert", makeSlowRename(root(), renamingMarker()).string(), renamingMarker().string()}), 0);

    expectEveryFileRevertedAndNothingChangingAfterTheProcess(before);
}

// Waits (at most two minutes) until `marker` exists.
bool appears(const fs::path& marker) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(marker);
}

// A signal that asks the process to end, sent mid-revert to the process alone (kill) or to its
// whole process group (a terminal's Ctrl-C); also to a process started ignoring it, as a shell
// starts a background job (the demo starts the application so).
struct QuitSignal {
    int number;
    bool toWholeGroup;
    bool startedIgnoringIt = false;
};

void PrintTo(const QuitSignal& signal, std::ostream* out) {
    *out << strsignal(signal.number) << (signal.toWholeGroup ? " to the group" : " to the process")
         << (signal.startedIgnoringIt ? ", started ignoring it" : "");
}

class QuitSignalTest : public QuitProcessTest, public testing::WithParamInterface<QuitSignal> {};

TEST_P(QuitSignalTest, ASignalMidRevertQuitsAsClosingTheWindowDoesOnceTheNetworkFilesAreReverted) {
    const Snapshot before = layOutNetworkFiles();
    ASSERT_EQ(before.size(), 4u);

    const fs::path marker = renamingMarker();
    std::vector<std::string> arguments = {"revert-until-signal", makeSlowRename(root(), marker).string(), marker.string()};
    std::string program = ZV_QUIT_PROBE;
    if (GetParam().startedIgnoringIt) {
        arguments.insert(arguments.begin(),
                         {"-c", "trap '' " + std::to_string(GetParam().number) + "; exec \"$0\" \"$@\"", program});
        program = "/bin/sh";
    }
    bool signalled = false;
    KeychainToolResult run = runTestProgramInOwnGroup(
        program, arguments, probeEnvironment(), [&](pid_t probe) {
            signalled = appears(marker) && ::kill(GetParam().toWholeGroup ? -probe : probe, GetParam().number) == 0;
        });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.status, 0) << "the probe said:\n" << run.out << run.err;

    expectEveryFileRevertedAndNothingChangingAfterTheProcess(before);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         testing::Values(QuitSignal{SIGTERM, false}, QuitSignal{SIGINT, true},
                                         QuitSignal{SIGHUP, false}, QuitSignal{SIGINT, false, true}));

// Whether a process still runs (a zombie waiting for its parent no longer runs).
bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto afterName = line.rfind(')');
    return afterName != std::string::npos && line.size() > afterName + 2 && line[afterName + 2] != 'Z' &&
           line[afterName + 2] != 'X';
}

// Whether it has stopped running within a generous limit: a process killed after its output
// closed may take a moment to get there.
bool stopsRunning(pid_t pid) {
    for (int i = 0; i < 3000 && processRuns(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !processRuns(pid);
}

// The write-back's first rename hangs (and says which process it is): the process ends before it.
class QuitBeforeAHungStepEndsTest : public QuitProcessTest {
protected:
    void SetUp() override {
        QuitProcessTest::SetUp();
        before_ = layOutNetworkFiles();
        ASSERT_EQ(before_.size(), 4u);
        pidFile_ = root() / "hung-rename.pid";
        hungRename_ = root() / "hung-rename";
        writeFile(hungRename_, "#!/bin/sh\necho $$ > '" + pidFile_.string() + "'\n: > '" +
                                   renamingMarker().string() + "'\nsleep 600\nexec mv -f \"$@\"\n");
        fs::permissions(hungRename_, fs::perms::owner_all);
    }
    std::vector<std::string> probeArguments(const char* command) const {
        return {command, hungRename_.string(), renamingMarker().string()};
    }
    // Runs the probe, and sends `signals` to it (not its group) once the hung step runs.
    KeychainToolResult runProbeSignalledMidStep(std::vector<int> signals) {
        return runTestProgramInOwnGroup(ZV_QUIT_PROBE, probeArguments("revert-until-signal"), probeEnvironment(),
                                        [&](pid_t probe) {
                                            if (!appears(renamingMarker())) return;
                                            for (int signal : signals) ::kill(probe, signal);
                                        });
    }
    // The hung step is gone, and the files stay as the process left them: none of the four was
    // renamed over, as the step was cut before its first rename.
    void expectTheHungStepGoneAndNoFileChanged() {
        const Snapshot atExit = snapshot(networkFolders());
        pid_t hung = 0;
        std::ifstream(pidFile_) >> hung;
        ASSERT_GT(hung, 0);
        EXPECT_TRUE(stopsRunning(hung));
        if (processRuns(hung)) ::kill(hung, SIGKILL);  // leave no sleeper behind a failed test
        std::this_thread::sleep_for(kWatchAfterQuit);
        EXPECT_EQ(snapshot(networkFolders()), atExit);
        for (const auto& [path, state] : before_) {
            ASSERT_TRUE(atExit.count(path)) << path;
            EXPECT_EQ(atExit.at(path), state) << path;
        }
    }

    Snapshot before_;
    fs::path pidFile_;
    fs::path hungRename_;
};

// The line that names the cut step on the standard error the probe was started with, which the
// user can still read once the log has gone with the temporary folder (not the log's own copy).
const char* kCutStepLine = "\nzv-quit-probe: cut off at the quit: /bin/sh ";

TEST_F(QuitBeforeAHungStepEndsTest, AStepThatOutlivesTheQuitsLimitIsCutOffAndNothingChangesAfterTheProcessEnds) {
    std::vector<std::pair<std::string, std::string>> environment = probeEnvironment();
    environment.emplace_back("ZV_PROBE_QUIT_LIMIT_MS", "1000");
    KeychainToolResult run = runTestProgram(ZV_QUIT_PROBE, probeArguments("revert"), environment);

    // The process ended by itself, saying that it did not end cleanly and which step it cut.
    EXPECT_GT(run.status, 0) << run.err;
    EXPECT_NE(("\n" + run.err).find(kCutStepLine), std::string::npos) << run.err;
    expectTheHungStepGoneAndNoFileChanged();
    // The cut work wrote nothing more into the temporary folder after the quit removed it.
    EXPECT_EQ(temporaryFolders(), std::vector<std::string>{});
}

TEST_F(QuitBeforeAHungStepEndsTest, AnExitFromALibraryMidStepEndsTheStepFirstAndLeavesNothing) {
    // As Qt does when its display goes away: exit(1) from the main loop while the step runs.
    KeychainToolResult run = runTestProgram(ZV_QUIT_PROBE, probeArguments("revert-until-exit"), probeEnvironment());

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(("\n" + run.err).find(kCutStepLine), std::string::npos) << run.err;
    expectTheHungStepGoneAndNoFileChanged();
    EXPECT_EQ(temporaryFolders(), std::vector<std::string>{});
}

// A second signal (two different ones, so that the second is never merged into the first while
// it waits), and SIGQUIT (a terminal's Ctrl-\) alone, end the process at once: the quit's limit
// is two minutes. The process ends with 128 + the signal taken second (two signals pending at
// once are taken lowest number first).
class EndAtOnceTest : public QuitBeforeAHungStepEndsTest, public testing::WithParamInterface<std::vector<int>> {};

TEST_P(EndAtOnceTest, EndsTheProcessAtOnceAndWhatItStarted) {
    KeychainToolResult run = runProbeSignalledMidStep(GetParam());

    std::vector<int> statuses;
    for (int signal : GetParam()) statuses.push_back(128 + signal);
    EXPECT_THAT(statuses, testing::Contains(run.status)) << run.err;
    EXPECT_NE(("\n" + run.err).find(kCutStepLine), std::string::npos) << run.err;
    expectTheHungStepGoneAndNoFileChanged();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndAtOnceTest,
                         testing::Values(std::vector<int>{SIGTERM, SIGINT}, std::vector<int>{SIGHUP, SIGTERM},
                                         std::vector<int>{SIGQUIT}),
                         [](const testing::TestParamInfo<std::vector<int>>& info) {
                             std::string name;
                             for (int signal : info.param) name += sigabbrev_np(signal);
                             return name;
                         });

TEST_F(QuitProcessTest, ASignalWhileTheAdministratorPromptIsUpAnswersItAsCancelAndQuitsAtOnce) {
    // Nobody answers the prompt of Renew IP Address; a kill, Ctrl-C or log-out comes instead. The
    // quit's limit is long: a quit that waited for the prompt would end there, cut off (status 1).
    const fs::path promptUp = root() / "prompt-up";
    std::vector<std::pair<std::string, std::string>> environment = probeEnvironment();
    environment.emplace_back("ZV_PROBE_QUIT_LIMIT_MS", "30000");
    KeychainToolResult run = runTestProgramInOwnGroup(ZV_QUIT_PROBE, {"renew-until-signal", promptUp.string()},
                                                      environment, [&](pid_t probe) {
                                                          if (appears(promptUp)) ::kill(probe, SIGTERM);
                                                      });

    EXPECT_TRUE(fs::exists(promptUp));
    EXPECT_EQ(run.status, 0) << run.err;
    // Nothing was authorized: no privileged renewal ran.
    for (const auto& call : toolCalls()) EXPECT_FALSE(call.value("privileged", false)) << call.dump();
}

TEST_F(QuitProcessTest, AnExitFromALibraryWithNoWorkUnderWayRemovesTheTemporaryFolder) {
    KeychainToolResult run = runTestProgram(ZV_QUIT_PROBE, {"exit"}, probeEnvironment());

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(temporaryFolders(), std::vector<std::string>{});
}

TEST_F(QuitProcessTest, ClosingTheWindowMidCommandEndsTheProcessOnlyOnceTheCommandHasRun) {
    // The window closes while the command waits for the administrator; the answer comes after.
    EXPECT_EQ(runProbe({"renew"}), 0);

    const std::string calls = readFile(root() / "var" / "log" / "calls.jsonl");
    bool renewed = false;
    for (const auto& call : toolCalls())
        renewed = renewed || (call["argv"].size() == 4 && call["argv"][0] == "ipconfig" && call["argv"][3] == "DHCP" &&
                              call.value("privileged", false));
    EXPECT_TRUE(renewed) << "the address was not renewed before the process ended";
    std::this_thread::sleep_for(kWatchAfterQuit);
    EXPECT_EQ(readFile(root() / "var" / "log" / "calls.jsonl"), calls);
}

// ---- in-process: the run's own Wi-Fi action ---------------------------------------------------

const char* kWiFiThenWiredDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name></organization>"
    "<deviceConfiguration id=\"quit\"><name>Campus</name><showWelcomeScreen>false</showWelcomeScreen>"
    "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>"
    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>"
    "<SSID><name>Campus Secure</name></SSID><EAP><eapMethod>tls</eapMethod></EAP></WLANProfile></action>"
    "<action type=\"25\"><LANProfile type=\"1\"><name>Campus LAN</name><credentialsUUID>C1</credentialsUUID>"
    "<LAN><name>eth0</name></LAN><EAP><eapMethod>tls</eapMethod></EAP></LANProfile></action>"
    "</deviceConfiguration></zelvaneResponse>";

TEST_F(QuitMidWorkTest, ClosingTheWindowMidWiFiWriteBackQuitsOnceTheFilesAreInPlaceAndRunsNothingMore) {
    setOSVersion(10, 6, 8);
    addEnrolledIdentity();
    slowDownRenames();

    answerAdminPrompt(kAdminPassword);
    HeadlessDriver driver;
    SignedDocuments documents(root() / "pki");
    ASSERT_TRUE(documents.launch(driver, kWiFiThenWiredDocument));
    ASSERT_TRUE(closeWhileRenaming(driver, SignedDocuments::kRunLimit));

    expectNothingRanOnOrChangedAfterTheQuit();
    // The Wi-Fi action's write-back ended whole: its EAP profile is in place.
    EXPECT_EQ(eapProfileNames(), std::vector<std::string>{"WPA: Campus Secure"});
    // Nothing after it ran: the wired action installs no profile once the window has closed.
    for (const auto& call : toolCalls())
        EXPECT_FALSE(call["argv"][0] == "profiles" && call["argv"].size() > 1 && call["argv"][1] == "-I") << call.dump();
}

const char* kPowerThenWiFiDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name></organization>"
    "<deviceConfiguration id=\"quit\"><name>Campus</name><showWelcomeScreen>false</showWelcomeScreen>"
    "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>"
    "<action type=\"4\"/>"
    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>"
    "<SSID><name>Campus Secure</name></SSID><EAP><eapMethod>tls</eapMethod></EAP></WLANProfile></action>"
    "</deviceConfiguration></zelvaneResponse>";

TEST_F(QuitMidWorkTest, ARevertThatEndsWhileTheApplicationQuitsStartsNoRunAgain) {
    setOSVersion(10, 6, 8);
    addEnrolledIdentity();
    answerAdminPrompt(kAdminPassword);
    HeadlessDriver driver;
    SignedDocuments documents(root() / "pki");
    ASSERT_TRUE(documents.launch(driver, kPowerThenWiFiDocument));
    ASSERT_TRUE(driver.run({HeadlessDriver::waitForResult()}, SignedDocuments::kRunLimit)) << driver.failure();
    ASSERT_TRUE(simmac::machine()["wifi"]["power"].get<bool>());

    // The revert switches Wi-Fi off, then undoes the Wi-Fi settings (slowly); a run started over
    // after it would switch Wi-Fi on again first.
    slowDownRenames();
    driver.delegate().revertChanges();
    ASSERT_TRUE(closeWhileRenaming(driver, std::chrono::minutes(1)));

    EXPECT_TRUE(eapProfileNames().empty());
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
    expectNothingRanOnOrChangedAfterTheQuit();
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
}

}  // namespace
