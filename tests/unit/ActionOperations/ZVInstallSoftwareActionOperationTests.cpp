/*
 * Drives software-install operations through their whole run on a simulated Mac and checks the
 * commands they issue, the error they end with and the paths the shared context records for a
 * later revert. A test typically describes the software in an info object, has the factory turn it
 * into an operation, and pumps the main loop until the work is done. The command log, the recorded
 * paths and the temp folder build up over the runs within one test, so later assertions depend on
 * earlier runs. Download tests add a local HTTPS server that can withhold its answer.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "DiskImage.h"
#include "InstalledApplications.h"
#include "PkiTestAuthority.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "SimMacFixture.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "ZipTestArchive.h"
#include "platform/Bundle.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Creates missing parent folders first, since opening a stream does not create them and the write
// would then fail unnoticed.
void writeFile(const fs::path& file, const std::string& bytes, unsigned mode = 0644) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the mode is set and before a caller reads the file.
    std::ofstream(file, std::ios::binary) << bytes;
    ::chmod(file.c_str(), mode);
}

// A missing text fails the test yet yields "?", so the caller's comparison still runs and shows
// which value it got. An existing but empty text also fails, and comes back empty.
std::string text(const char* id) {
    std::optional<std::string> value = ZVLanguageResourceManager::sharedManager().textForID(id);
    EXPECT_TRUE(value && !value->empty()) << id;
    return value.value_or("?");
}

// An HTTPS server on 127.0.0.1 with a certificate for localhost from its own root, serving an
// installer package that installs "Agent".
class InstallerServer {
public:
    // The order matters: the certificate is needed to create the server, the handler and the port
    // must be in place before the thread listens, and the constructor returns only once the server
    // is running.
    InstallerServer() {
        pki::CertificateOptions options;
        options.subject = {{"CN", "localhost"}};
        // url() addresses the server as localhost, so that name has to be among the certificate's
        // names for a client that checks the host.
        options.subjectAltNames = {"DNS:localhost", "IP:127.0.0.1"};
        options.extendedKeyUsage = "serverAuth";
        certificate_ = pki::makeCertificate(key_, options, &root.certificate, &root.key);
        server_ = std::make_unique<httplib::SSLServer>(certificate_.get(), key_.get());
        server_->Get("/kits/Agent.pkg", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait below, so a test can see that a request has arrived while
            // its answer is still held back.
            ++hits;
            {
                std::unique_lock<std::mutex> lock(gate_);
                // The condition is tested before sleeping and after each wake-up: an unheld server
                // answers at once, and a spurious wake-up does not let a held request through.
                released_.wait(lock, [this] { return !held_; });
            }
            res.set_content(R"({"format": "simmac-package", "applications": [{"name": "Agent",
                               "bundleIdentifier": "com.example.agent"}]})",
                            "application/octet-stream");
        });
        // The system picks a free port. It is stored before the thread starts, so url() can read
        // it later without a lock.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A handler still waiting on the gate would keep the server from winding down, so it is let go
    // first. Then stop() ends the listening loop and the thread can be joined; destroying it
    // unjoined would terminate the process.
    ~InstallerServer() {
        release();
        server_->stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
    // The Mac trusts the server's root from now on.
    void trust() const {
        fs::path file = platform::Paths::resolve(platform::TrustStore::systemRootsPath());
        fs::create_directories(file.parent_path());
        // Appends, so roots already in the file stay trusted. A test that needs the untrusted case
        // must run it before calling trust().
        std::ofstream(file, std::ios::app) << root.certificate.pem();
    }

    // While held, a request that has arrived waits for release() before it is answered: a
    // download in progress.
    void hold() {
        // Call this before the operation starts; a request that has already passed the gate is not
        // called back.
        std::lock_guard<std::mutex> lock(gate_);
        held_ = true;
    }
    // The flag changes under the lock, and the waiters are woken after it is given up so that they
    // can take it. Calling it again does no harm, which the destructor relies on.
    void release() {
        {
            std::lock_guard<std::mutex> lock(gate_);
            held_ = false;
        }
        released_.notify_all();
    }

    pki::TestAuthority root = pki::TestAuthority::make("Installer Server Root", 0);
    // Atomic because the server's threads raise it while the test's thread polls it.
    std::atomic<int> hits{0};

private:
    std::mutex gate_;
    std::condition_variable released_;
    bool held_ = false;
    pki::TestKey key_ = pki::TestKey::shared(1);
    pki::TestCertificate certificate_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

class InstallSoftwareTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // The factory and the context are shared by the whole process; without these resets, paths
        // recorded by one test would show up in the next.
        ZVOperationFactory::resetForTesting();
        ZVActionsContext::sharedContext().resetForTesting();
        bundle_ = root() / "Applications/Tornvale Vantrel.app";
        // The app's own texts, so the status and button texts are the real ones.
        fs::create_directories(bundle_ / "Contents/Resources");
        fs::copy(fs::path(ZV_SOURCE_DIR) / "resources/en.lproj", bundle_ / "Contents/Resources/en.lproj",
                 fs::copy_options::recursive);
        // This is the folder beside the application, searched before the bundle. It starts out
        // empty, so a first search finds nothing here and moves on.
        fs::create_directories(root() / "Applications/.Resources");
        platform::Bundle::setBundlePathOverride(bundle_.string());
        temp_ = ZVExtensions::tempDirectoryPath();
    }

    // In these tests path type 0 is a local path, 1 a URL and 2 a file name in a resources
    // "software" folder. An absent path and an empty one are kept apart, because both are tested.
    static std::shared_ptr<ZVInstallSotwareInfo> software(int pathType, std::optional<std::string> path) {
        auto info = std::make_shared<ZVInstallSotwareInfo>();
        info->setPathType(pathType);
        info->setPath(std::move(path));
        return info;
    }

    // Goes through the factory, so the choice of operation class for type 11 is tested too. The
    // info is shared, so a test can change it and pass it in again for a new operation.
    std::shared_ptr<ZVInstallSoftwareActionOperation> operationFor(std::shared_ptr<ZVInstallSotwareInfo> info) {
        auto action = std::make_shared<ZVInstallSoftwareAction>();
        action->setType(11);
        action->setInstallationInfo(std::move(info));
        auto operation = std::dynamic_pointer_cast<ZVInstallSoftwareActionOperation>(
            ZVOperationFactory::operationWithAction(action, std::make_shared<ZVCloudConfig>()));
        // The fatal ASSERT macros work only in functions returning void, so a wrong class is
        // reported here without leaving the function.
        EXPECT_TRUE(operation);
        return operation;
    }

    // Runs the operation to its end; its error.
    ZVErrorPtr run(const std::shared_ptr<ZVInstallSoftwareActionOperation>& operation) {
        // The observer is added before start() so that an early finish is counted too. It holds a
        // reference to this local counter, which is gone once run() returns.
        int finishes = 0;
        operation->addFinishObserver([&](const auto&) { ++finishes; });
        operation->start();
        EXPECT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
        // A few more turns of the loop give a second finish notification time to arrive; without
        // them the count of one would prove little.
        runMainLoopBriefly();
        EXPECT_EQ(finishes, 1);
        return operation->error();
    }

    // Lists the argument vector of each logged tool call in order, over the whole log and not just
    // the latest run.
    std::vector<Strings> commands() const {
        std::vector<Strings> out;
        for (const auto& call : toolCalls()) out.push_back(call["argv"].get<Strings>());
        return out;
    }

    // Takes the folder's contents as they are at this moment, so write them first. The volume name
    // decides the mount point: "Tools" appears at /Volumes/Tools.
    fs::path diskImage(const fs::path& image, const std::string& volume, const fs::path& contents) {
        EXPECT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(contents, volume), image));
        return image;
    }

    fs::path bundle_;
    std::string temp_;
};

// A bare package is made executable and then opened where it lies. It leaves no mounted volume or
// unpacked folder behind, so there is nothing to record for a revert.
TEST_F(InstallSoftwareTest, APackageAtAPathIsLaunchedWithoutAPromptAndRecordsNothing) {
    writeFile(fs::path(temp_) / "kit/Agent.pkg", "package");
    auto operation = operationFor(software(0, temp_ + "/kit/Agent.pkg"));
    EXPECT_FALSE(operation->requiresPrompt());
    EXPECT_EQ(operation->promptHandler(), nullptr);
    EXPECT_EQ(operation->statusString(), text("IDS_INSTALLING"));

    EXPECT_EQ(run(operation), nullptr);
    EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", temp_ + "/kit/Agent.pkg"},
                                                {"open", temp_ + "/kit/Agent.pkg"}}));
    EXPECT_TRUE(ZVActionsContext::sharedContext().installedSoftwarePaths().empty());
    EXPECT_FALSE(operation->isSoftwareAvailable());
}

// An unknown path type counts as no path even when a path is given. The code follows the system
// version, 1 on 10.14 and 2 on 10.6, while domain and message stay the same.
TEST_F(InstallSoftwareTest, WithoutAPathTheOperationFinishesOnceWithNoPathProvided) {
    struct Case {
        int minor;
        int pathType;
        std::optional<std::string> path;
        long code;
    };
    for (Case c : {Case{14, 0, "", 1}, Case{14, 1, std::nullopt, 1}, Case{14, 5, "/x/Agent.pkg", 1},
                   Case{6, 0, std::nullopt, 2}, Case{6, 1, "", 2}}) {
        SCOPED_TRACE(testing::Message() << "10." << c.minor << " pathType " << c.pathType);
        setOSVersion(10, c.minor);
        // Values cached during the previous row are dropped after the version changes, so a 10.6
        // row is not judged by what was read on 10.14.
        ZVUtils::resetCachesForTesting();
        ZVErrorPtr error = run(operationFor(software(c.pathType, c.path)));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVInstallSoftwareErrorDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->info("message"), "no path provided");
    }
    EXPECT_TRUE(commands().empty());
}

TEST_F(InstallSoftwareTest, AResourcesInstallerIsLookedForBesideTheAppFirstThenInsideIt) {
    fs::path contents = root() / "volume";
    writeFile(contents / "Agent.pkg", "package");
    // The image exists only inside the bundle for the first run, which forces the search past the
    // folder beside the application.
    diskImage(bundle_ / "Contents/Resources/software/Tools.dmg", "Tools", contents);
    auto operation = operationFor(software(2, "Tools.dmg"));

    EXPECT_EQ(run(operation), nullptr);
    const std::string inside = bundle_.string() + "/Contents/Resources/software/Tools.dmg";
    // The third word of the first command is the image's path, so this shows which copy was used.
    EXPECT_EQ(commands().at(0).at(2), inside);
    EXPECT_TRUE(logContains("looking in folder install software " + (root() / "Applications/.Resources").string()));
    EXPECT_TRUE(logContains("running " + inside));
    // The mounted volume is what revert changes later undoes.
    EXPECT_EQ(ZVActionsContext::sharedContext().installedSoftwarePaths(), (Strings{"/Volumes/Tools"}));
    EXPECT_EQ(std::dynamic_pointer_cast<ZVDMGPathHandler>(operation->pathHandler())->mountPath(), "/Volumes/Tools");

    // Beside the application, the same name wins.
    diskImage(root() / "Applications/.Resources/software/Tools.dmg", "Tools", contents);
    // Both copies exist now. The log still holds the first run's lines, but the path beside the
    // application can only come from this run.
    EXPECT_EQ(run(operationFor(software(2, "Tools.dmg"))), nullptr);
    EXPECT_TRUE(logContains("running " + (root() / "Applications/.Resources").string() + "/software/Tools.dmg"));
}

// The image mounts, but the archive in it cannot be unpacked, so the failure comes after there is
// something to undo.
TEST_F(InstallSoftwareTest, AFailedInstallationIsCleanedUpWhenAskedAndSkippingDropsTheError) {
    fs::path contents = root() / "volume";
    writeFile(contents / "broken.zip", "not a zip");
    diskImage(fs::path(temp_) / "Tools.dmg", "Tools", contents);

    auto info = software(0, temp_ + "/Tools.dmg");
    info->setRemoveTemporaryFileAfterInstall(true);
    ZVErrorPtr error = run(operationFor(info));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ZVDMGPathHandlerDomain");
    EXPECT_EQ(error->code, -144);
    // The outer error and the one it wraps share domain and code, so only this text shows that the
    // cause was kept.
    EXPECT_NE(error->info("caused_by").find("ZVDMGPathHandlerDomain Code=-144"), std::string::npos);
    EXPECT_EQ(commands().back(), (Strings{"umount", "/Volumes/Tools"}));
    // This also prepares the second half: the folder must be gone here for its later presence to
    // prove that the second run left it.
    EXPECT_FALSE(fs::exists(root() / "Volumes/Tools"));
    EXPECT_TRUE(ZVActionsContext::sharedContext().installedSoftwarePaths().empty());

    // A fresh info leaves the removal flag unset, so skipping is tested apart from clean-up.
    info = software(0, temp_ + "/Tools.dmg");
    info->setAllowSkipping(true);
    EXPECT_EQ(run(operationFor(info)), nullptr);
    EXPECT_TRUE(fs::exists(root() / "Volumes/Tools"));  // no clean-up without the flag
}

// A prompt depends on a message that is present and not empty. Allowing skipping adds the cancel
// button's title and does not by itself decide whether there is a prompt.
TEST_F(InstallSoftwareTest, TheMessagePromptShowsTheMessageAndOffersSkipping) {
    auto info = software(0, "/x/Agent.pkg");
    EXPECT_FALSE(operationFor(info)->requiresPrompt());
    info->setMessage("");
    EXPECT_FALSE(operationFor(info)->requiresPrompt());
    EXPECT_EQ(operationFor(info)->promptHandler(), nullptr);

    info->setMessage("Quit your browser before the installation.");
    auto prompt = std::dynamic_pointer_cast<ZVMessagePromptHandler>(operationFor(info)->promptHandler());
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(operationFor(info)->requiresPrompt());
    EXPECT_EQ(prompt->messageText(), "Quit your browser before the installation.");
    EXPECT_EQ(prompt->cancelButtonTitle(), std::nullopt);

    info->setAllowSkipping(true);
    prompt = std::dynamic_pointer_cast<ZVMessagePromptHandler>(operationFor(info)->promptHandler());
    EXPECT_EQ(prompt->cancelButtonTitle(), text("IDS_SKIP"));
    // The status is read without starting the operation, so nothing is fetched from this address.
    EXPECT_EQ(operationFor(software(1, "https://example.org/a.pkg"))->statusString(), text("IDS_DOWNLOADING"));
}

// The URL's path is resolved inside the simulated Mac, and %20 becomes a space in the copy's name.
// The archive is unpacked into a folder of its own, and the package in it is opened.
TEST_F(InstallSoftwareTest, AFileURLIsCopiedUnderItsNameLaunchedAndRemovedOnCleanUp) {
    fs::create_directories(root() / "Library/Downloads");
    writeZipTestArchive(root() / "Library/Downloads/Agent Kit.zip", {{"Agent.pkg", "package"}});
    auto info = software(1, "file:///Library/Downloads/Agent%20Kit.zip");
    info->setRemoveTemporaryFileAfterInstall(true);
    auto operation = operationFor(info);

    EXPECT_EQ(run(operation), nullptr);
    const std::string downloaded = temp_ + "/Agent Kit.zip";
    EXPECT_EQ(operation->downloadingLocation(), downloaded);
    EXPECT_TRUE(fs::exists(downloaded));
    EXPECT_EQ(commands().back(), (Strings{"open", temp_ + "/vantrel_tmp/Agent.pkg"}));
    // The unpacked folder is recorded, not the downloaded archive.
    EXPECT_EQ(ZVActionsContext::sharedContext().installedSoftwarePaths(), (Strings{temp_ + "/vantrel_tmp"}));

    // After a successful run the files stay in spite of the removal flag, until this call removes
    // both the copy and the unpacked folder.
    operation->performCleanup();
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_FALSE(fs::exists(temp_ + "/vantrel_tmp"));
}

// The domain tells a refused address from a failed fetch: a wrong scheme, a file URL with a host
// or unparsable text is refused, while a missing local file was tried. Code and message are the
// same for both.
TEST_F(InstallSoftwareTest, OnlyHttpsAndFileURLsAreFetched) {
    struct Case {
        const char* url;
        const char* domain;
    };
    for (Case c : {Case{"http://example.org/Agent.pkg", "ZVInstallSoftwareErrorDomain"},
                   Case{"ftp://example.org/Agent.pkg", "ZVInstallSoftwareErrorDomain"},
                   Case{"file://fileserver/share/Agent.pkg", "ZVInstallSoftwareErrorDomain"},
                   Case{"not a url", "ZVInstallSoftwareErrorDomain"},
                   Case{"file:///Library/Downloads/missing.pkg", "NSURLErrorDomain"}}) {
        SCOPED_TRACE(c.url);
        auto info = software(1, c.url);
        ZVErrorPtr error = run(operationFor(info));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, 1);
        EXPECT_EQ(error->info("message"), "download failed");

        // The same address fails again, but with skipping allowed the operation ends without an
        // error.
        info->setAllowSkipping(true);
        EXPECT_EQ(run(operationFor(info)), nullptr);
    }
    EXPECT_TRUE(logContains("download not started: the scheme \"http\" is not fetched; only https and file URLs are"));
    EXPECT_TRUE(commands().empty());
}

// The name is judged after percent-decoding. "Agent%20Setup.dmg?token=1" loses its query and
// becomes "Agent Setup.dmg", whereas "..%2F..%2Fevil.pkg" decodes to a name with slashes and falls
// back to "download", as do "..", a line break and an empty component. Quotes, dollar signs and
// brackets are allowed in a plain name.
TEST_F(InstallSoftwareTest, TheDownloadIsNamedByTheURLsLastComponentOnlyWhenItIsOnePlainName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://example.org/kits/Agent.pkg", "Agent.pkg"},
        {"https://example.org/kits/Agent%20Setup.dmg?token=1", "Agent Setup.dmg"},
        {"file:///Volumes/Kit/Tools.zip", "Tools.zip"},
        {"https://example.org/kits/..%2F..%2Fevil.pkg", "download"},
        {"https://example.org/kits/%2e%2e", "download"},
        {"https://example.org/kits/a%0Ab.pkg", "download"},
        {"https://example.org/", "download"},
        {"https://example.org", "download"},
        {"https://example.org/kits/it's%20%24(open%20x).pkg", "it's $(open x).pkg"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(ZVInstallSoftwareActionOperation::downloadFileNameForURL(url), name) << url;
}

TEST_F(InstallSoftwareTest, AHostileDownloadNameStaysOneWord) {
    writeFile(root() / "Library/Downloads/it's $(open x).pkg", "package");
    auto operation = operationFor(software(1, "file:///Library/Downloads/it's%20%24(open%20x).pkg"));
    EXPECT_EQ(run(operation), nullptr);
    const std::string downloaded = temp_ + "/it's $(open x).pkg";
    // The whole name arrives as one argument in both commands, with no quoting added and nothing
    // in it expanded.
    EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", downloaded}, {"open", downloaded}}));
}

}  // namespace

namespace {

// The three stages share one server and one command log, so their order counts: no trust, then
// trust, then a file the server lacks.
TEST_F(InstallSoftwareTest, AnHttpsInstallerIsFetchedFromATrustedServerOnly) {
    InstallerServer server;
    auto info = software(1, server.url("/kits/Agent.pkg"));

    // The server's root is not one the Mac trusts: nothing is fetched or run.
    ZVErrorPtr untrusted = run(operationFor(info));
    ASSERT_NE(untrusted, nullptr);
    EXPECT_EQ(untrusted->domain, "NSURLErrorDomain");
    EXPECT_EQ(untrusted->code, 1);
    EXPECT_EQ(untrusted->info("message"), "download failed");
    // The connection fails while the certificate is checked, before a request is sent, so the
    // handler is not reached.
    EXPECT_EQ(server.hits, 0);
    EXPECT_FALSE(fs::exists(temp_ + "/Agent.pkg"));

    server.trust();
    auto operation = operationFor(info);
    EXPECT_EQ(operation->statusString(), text("IDS_DOWNLOADING"));
    EXPECT_EQ(run(operation), nullptr);
    EXPECT_EQ(server.hits, 1);
    EXPECT_EQ(operation->downloadingLocation(), temp_ + "/Agent.pkg");
    EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", temp_ + "/Agent.pkg"},
                                                {"open", temp_ + "/Agent.pkg"}}));
    // Opening the package makes the simulated Mac install what the served description lists, which
    // proves that the download arrived whole.
    EXPECT_EQ(simmac::installedApplicationNamed("Agent"),
              (simmac::InstalledApplication{"Agent", "com.example.agent", "/Applications/Agent.app"}));

    // A missing file is a failure, not an installer.
    ZVErrorPtr missing = run(operationFor(software(1, server.url("/kits/Other.pkg"))));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->domain, "NSURLErrorDomain");
    EXPECT_FALSE(fs::exists(temp_ + "/Other.pkg"));
    // Still the two commands of the successful run: the failed download added none.
    EXPECT_EQ(commands().size(), 2u);
}

TEST_F(InstallSoftwareTest, AnOperationCancelledDuringItsDownloadInstallsNothing) {
    InstallerServer server;
    server.trust();
    // Held before the start, so the cancel below is certain to fall between the request's arrival
    // and its answer.
    server.hold();
    auto operation = operationFor(software(1, server.url("/kits/Agent.pkg")));
    operation->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return server.hits == 1; })) << "the download has begun";

    operation->cancel();
    // The server is still held here, so the operation has to finish without waiting for its
    // download.
    ASSERT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_EQ(operation->error()->code, NSUserCancelledError);

    // The download completes after the cancel, and its end reaches the main thread.
    server.release();
    // The checks below are about things that must not happen, so they count only after the
    // background work has ended and the loop has delivered its completion.
    ASSERT_TRUE(runMainLoopUntil([] { return ZVBackgroundThreads::running() == 0; }));
    runMainLoopBriefly();
    EXPECT_TRUE(commands().empty()) << "no installer was run";
    EXPECT_EQ(simmac::installedApplicationNamed("Agent"), std::nullopt);
    EXPECT_FALSE(fs::exists(root() / "Applications/Agent.app"));
    EXPECT_EQ(operation->pathHandler(), nullptr);
    EXPECT_TRUE(ZVActionsContext::sharedContext().installedSoftwarePaths().empty());
}

// The first package file is not created, so a run that ended without an error cannot have
// installed it. The message is set, yet no prompt is due for software already present.
TEST_F(InstallSoftwareTest, AnInstalledApplicationIsNotInstalledAgain) {
    auto info = software(0, temp_ + "/Firefox.pkg");
    info->setName("Firefox");
    info->setDontInstallIfInstalled(true);
    info->setMessage("Firefox will be installed.");
    auto operation = operationFor(info);
    EXPECT_FALSE(operation->requiresPrompt());
    EXPECT_EQ(operation->statusString(), text("IDS_VERIFYING"));

    EXPECT_EQ(run(operation), nullptr);
    EXPECT_TRUE(operation->isSoftwareAvailable());
    EXPECT_EQ(operation->pathHandler(), nullptr);
    // The look-up may be logged more than once, but no other command is accepted.
    for (const auto& command : commands())
        EXPECT_EQ(command, (Strings{"osascript", "-e", "id of application \"Firefox\""}));
    EXPECT_TRUE(ZVActionsContext::sharedContext().installedSoftwarePaths().empty());

    // Not installed: the message is shown and the installer runs.
    writeFile(fs::path(temp_) / "Agent.pkg", "package");
    info = software(0, temp_ + "/Agent.pkg");
    info->setName("Agent");
    info->setDontInstallIfInstalled(true);
    info->setMessage("Agent will be installed.");
    operation = operationFor(info);
    EXPECT_TRUE(operation->requiresPrompt());
    EXPECT_EQ(run(operation), nullptr);
    EXPECT_FALSE(operation->isSoftwareAvailable());
    EXPECT_EQ(commands().back(), (Strings{"open", temp_ + "/Agent.pkg"}));
}

// The check is called directly, without starting an operation, and compared with a literal escaped
// here independently.
TEST_F(InstallSoftwareTest, AHostileApplicationNameIsOneAppleScriptString) {
    for (std::string name : {"Fire\"fox", "it's $(open /x)", "a\\b`open y`", "two\nlines"}) {
        SCOPED_TRACE(name);
        // Clears the log for each name, so that commands() holds this name's look-up alone.
        fs::remove(root() / "var/log/calls.jsonl");
        auto info = software(0, "");
        info->setName(name);
        info->setDontInstallIfInstalled(true);
        EXPECT_FALSE(operationFor(info)->preventInstallSoftwareOperationIfAlreadyInstalled());
        std::string literal;
        for (char c : name) {
            // A quote or backslash gets a backslash in front, and a line break becomes a backslash
            // and the letter n. The name a\b thus turns into a\\b, and the script stays on one
            // line.
            if (c == '"' || c == '\\') literal += '\\';
            literal += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        EXPECT_EQ(commands(), (std::vector<Strings>{{"osascript", "-e", "id of application \"" + literal + "\""}}));
    }
}

}  // namespace
