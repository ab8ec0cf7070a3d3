#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "Machine.h"
#include "PkiTestAuthority.h"
#include "SignedDocuments.h"
#include "SimMacFixture.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Paths.h"

extern char** environ;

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
    Snapshot atQuit_;
    std::size_t runningAtQuit_ = 1;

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

    // Runs the probe to its end; its exit status (-1 when it did not exit by itself).
    int runProbe(const std::vector<std::string>& arguments) {
        std::vector<std::string> args{ZV_QUIT_PROBE};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("ZV_BUNDLE_PATH=" + driver_->bundlePath().string());
        env.push_back(std::string("ZV_PROBE_ADMIN_PASSWORD=") + kAdminPassword);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string output = (root() / "probe-output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ADD_FAILURE() << "the probe said:\n" << readFile(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::unique_ptr<HeadlessDriver> driver_;
};

TEST_F(QuitProcessTest, ClosingTheWindowMidRevertEndsTheProcessOnlyOnceTheNetworkFilesAreReverted) {
    // The four files as an earlier run left them: the document's EAP profile among another one.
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
    for (const std::string& path : {paths.eapBindingsPath(), paths.preferencesPath(), paths.airportPreferenecesPath()})
        writeFile(platform::Paths::resolve(path), empty);
    const Snapshot before = snapshot(networkFolders());
    ASSERT_EQ(before.size(), 4u);

    const fs::path marker = root() / "renaming";
    EXPECT_EQ(runProbe({"revert", makeSlowRename(root(), marker).string(), marker.string()}), 0);

    // Every one of the four files was replaced before the process ended, and none changes after.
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
    const fs::path marker = root() / "renaming";
    ZVAddWlanActionOperationHelper::setRenameCommandForTesting(makeSlowRename(root(), marker).string());

    answerAdminPrompt(kAdminPassword);
    HeadlessDriver driver;
    SignedDocuments documents(root() / "pki");
    ASSERT_TRUE(documents.launch(driver, kWiFiThenWiredDocument));
    watchQuit(driver);
    ASSERT_TRUE(driver.runUntil([&] { return fs::exists(marker); }, SignedDocuments::kRunLimit));
    driver.controller()->windowShouldClose();
    ASSERT_TRUE(driver.runUntil([&] { return driver.terminated(); }, std::chrono::minutes(2)));

    EXPECT_EQ(runningAtQuit_, 0u);
    std::this_thread::sleep_for(kWatchAfterQuit);
    EXPECT_EQ(snapshot(networkFolders()), atQuit_);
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
    const fs::path marker = root() / "renaming";
    ZVAddWlanActionOperationHelper::setRenameCommandForTesting(makeSlowRename(root(), marker).string());
    watchQuit(driver);
    driver.delegate().revertChanges();
    ASSERT_TRUE(driver.runUntil([&] { return fs::exists(marker); }, std::chrono::minutes(1)));
    driver.controller()->windowShouldClose();
    ASSERT_TRUE(driver.runUntil([&] { return driver.terminated(); }, std::chrono::minutes(2)));

    EXPECT_EQ(runningAtQuit_, 0u);
    EXPECT_TRUE(eapProfileNames().empty());
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
    std::this_thread::sleep_for(kWatchAfterQuit);
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
    EXPECT_EQ(snapshot(networkFolders()), atQuit_);
}

}  // namespace
