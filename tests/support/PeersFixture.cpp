/*
 * Gives each test a running peer server beside its simulated Mac, and helpers to script users,
 * faults and the sample enrollment. SetUp() copies a certificate authority made once per program
 * into the test's own folder, installs the services, starts the server and adds its root to the
 * Mac's trusted ones. Tests then prepare the Mac, run the walk through a HeadlessDriver and shape
 * the server's answers through its fault list. TearDown() undoes this in reverse, with the base
 * fixture last.
 */
#include "PeersFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "Controllers/ZVMainWindowController.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "ReportingService.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"
#include "platform/WiFi.h"

namespace fs = std::filesystem;

namespace {

// One authority per test program: its key generation is the slow part of starting the peers.
fs::path sharedAuthorityFolder() {
    static std::once_flag once;
    static fs::path folder;
    std::call_once(once, [] {
        std::string pattern = (fs::temp_directory_path() / "peers-ca-XXXXXX").string();
        // mkdtemp() replaces the X characters in place, so the pattern holds the real path
        // afterwards. If it fails, the folder stays empty.
        if (::mkdtemp(pattern.data())) {
            folder = pattern;
            // The fixture keys spare the key generation; the certificates are made as always.
            const char* keys[] = {"root-ca.key", "intermediate-ca.key", "server.key", "server-newkey.key",
                                  "server-selfsigned.key"};
            // The position in the list pairs the files: test-key-2.pem becomes server.key. They
            // have to be in place before openOrCreate() runs.
            for (int i = 0; i < 5; ++i)
                fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tests/fixtures/keychain" / ("test-key-" + std::to_string(i) + ".pem"),
                              folder / keys[i]);
            peers::PeerCertificateAuthority::openOrCreate(folder);
            // Registered after the static path was constructed, so it runs before that path is
            // destroyed at exit.
            std::atexit([] {
                std::error_code ec;
                fs::remove_all(folder, ec);
            });
        }
    });
    return folder;
}

}  // namespace

void PeersFixture::SetUp() {
    SimMacFixture::SetUp();
    // The folder is a sibling of the machine folder: a root of /tmp/m gives /tmp/m-peers. root()
    // needs the base SetUp() first.
    peersFolder_ = root().string() + "-peers";
    fs::create_directories(peersFolder_);
    // Each test works on its own copy, so files it changes do not reach the next test.
    fs::copy(sharedAuthorityFolder(), peersFolder_, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    peers_ = std::make_unique<peers::PeerServer>(peers::PeerServer::Options{peersFolder_});
    peers::ReportingService::install(*peers_);
    enrollment_ = peers::EnrollmentService::install(*peers_);
    // Sign-on is built on the enrollment service, so that one is installed first, and the services
    // are all in place before the server starts.
    signOn_ = peers::SignOnService::install(*peers_, enrollment_);
    peers_->start();
    addSystemRoot(peers::PeerCertificateAuthority::pemOf(peers_->authority().root().get()));
}

void PeersFixture::TearDown() {
    // The server stops before its services are released. The null and empty checks cover a SetUp()
    // that ended early.
    if (peers_) peers_->stop();
    signOn_.reset();
    enrollment_.reset();
    peers_.reset();
    std::error_code ec;
    // Setting SIMMAC_KEEP leaves the server's folder behind for inspection.
    if (!peersFolder_.empty() && !std::getenv("SIMMAC_KEEP")) fs::remove_all(peersFolder_, ec);
    SimMacFixture::TearDown();
}

std::string PeersFixture::baseURL(const std::string& listener) const {
    return peers_->baseURL(listener);
}

std::string PeersFixture::serverText(const std::string& listener) const {
    return "127.0.0.1:" + std::to_string(peers_->port(listener));
}

std::string PeersFixture::sampleDocument() const {
    std::ifstream in(fs::path(ZV_SOURCE_DIR) / "resources/samples/Tornvale-sample.xml", std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string placeholder = "127.0.0.1:8443";
    const std::string server = serverText();
    // The search resumes after the inserted text. With port 50123 the replacement has 15
    // characters, so a match at 100 continues at 115; if the server has port 8443 itself, the loop
    // still ends.
    for (size_t at = document.find(placeholder); at != std::string::npos; at = document.find(placeholder, at + server.size()))
        document.replace(at, placeholder.size(), server);
    return document;
}

void PeersFixture::prepareSampleMac(std::optional<SampleMac::Radius> radius) {
    // The administrator's answer is set up before the preparation that may ask for it.
    answerAdminPrompt(kAdminPassword);
    SampleMac::Options options;
    options.radius = std::move(radius);
    options.document = sampleDocument();
    options.login = kSampleLogin;
    options.password = kSamplePassword;
    std::string why;
    // A failed ASSERT leaves only this function, so a caller that must not go on has to check for
    // a fatal failure.
    ASSERT_TRUE(SampleMac::prepare(options, &why)) << why;
}

std::vector<HeadlessDriver::Step> PeersFixture::sampleWalk() {
    // The text is looked up when a condition runs, not when the script is built, so it follows the
    // language then in use. An unknown id gives an empty string.
    auto text = [](const char* id) { return ZVLanguageResourceManager::sharedManager().textForID(id).value_or(""); };
    return {HeadlessDriver::pressNext(),
            HeadlessDriver::fillCredentials(kSampleLogin, kSamplePassword),
            HeadlessDriver::pressNext(),
            HeadlessDriver::waitUntil("the software's prompt",
                                      [](HeadlessDriver& d) {
                                          // Testing for the message class keeps the credentials
                                          // prompt, which may still be on screen after Next, from
                                          // satisfying this wait.
                                          return d.settled() && d.state().contentView == ZVContentView::Prompt &&
                                                 std::dynamic_pointer_cast<ZVMessagePromptHandler>(d.state().promptView);
                                      }),
            HeadlessDriver::pressNext(),
            HeadlessDriver::waitUntil("the question after the installation",
                                      [text](HeadlessDriver& d) {
                                          return d.settled() && d.state().message == text("IDS_SELECT_CONTINUE") &&
                                                 d.state().nextButton.title == text("IDS_CONTINUE");
                                      }),
            HeadlessDriver::pressNext(),
            HeadlessDriver::waitForResult(),
            // The final report runs on the operation queue; it ends before the test goes on.
            HeadlessDriver::waitUntil("the final report sent", [](HeadlessDriver& d) {
                return d.settled() && d.controller()->operationsManager()->operationCount() == 0;
            })};
}

std::optional<std::string> PeersFixture::joinedSSID() {
    auto interface = platform::WiFi::CWInterface::interfaceWithName("en0");
    // Nothing is returned both when en0 does not exist and when it reports no network.
    return interface ? interface->ssid() : std::nullopt;
}

std::string PeersFixture::enrollmentURL(const std::string& listener) const {
    return enrollment_->enrollmentURL(listener);
}

std::string PeersFixture::preAuthURL(const std::string& listener) const {
    return enrollment_->preAuthURL(listener);
}

void PeersFixture::addUser(const std::string& login, const std::string& password, double validityDays) {
    peers::EnrollmentSettings::User user;
    user.login = login;
    user.password = password;
    user.validityDays = validityDays;
    enrollment_->addUser(user);
}

void PeersFixture::addSystemRoot(const std::string& pem) {
    fs::path file = platform::Paths::resolve(platform::TrustStore::systemRootsPath());
    fs::create_directories(file.parent_path());
    // Appending keeps the roots already in the file, so repeated calls add up.
    std::ofstream(file, std::ios::app) << pem;
}

void PeersFixture::answerRequest(const std::string& endpoint, std::optional<int> n, std::optional<int> status,
                                 std::optional<std::string> contentType, std::optional<std::string> body) {
    peers::PeerFault fault{endpoint, n, {}};
    // An argument left as nullopt leaves that part of the answer unset. The fault must be added
    // before the request it is meant for.
    fault.answer.status = status;
    fault.answer.contentType = std::move(contentType);
    fault.answer.body = std::move(body);
    peers_->faults().addFault(fault);
}

void PeersFixture::delayRequest(const std::string& endpoint, std::optional<int> n, double seconds) {
    peers::PeerFault fault{endpoint, n, {}};
    // Only the delay is set, so the fault carries no status, type or body of its own.
    fault.answer.delaySeconds = seconds;
    peers_->faults().addFault(fault);
}

void PeersFixture::dropRequest(const std::string& endpoint, std::optional<int> n) {
    peers::PeerFault fault{endpoint, n, {}};
    fault.answer.drop = true;
    peers_->faults().addFault(fault);
}
