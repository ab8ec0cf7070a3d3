/*
 * Gives each test a temporary machine folder, points the simulation at it through environment
 * variables and keeps the log lines in memory. The same reset of process-wide state runs in SetUp
 * and in TearDown, so a test neither inherits caches and overrides nor leaves them behind. Edits
 * go through the machine description, while tool calls are read back from a file under the root.
 */
#include "SimMacFixture.h"

#include <cstdlib>
#include <fstream>

#include "Machine.h"
#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "Model/Device/ZVDevice.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVCrypto.h"
#include "Utils/ZVDomainUtils.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Authorization.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/OSVersion.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

void SimMacFixture::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "simmac-test-XXXXXX").string();
    // mkdtemp fills in the six X's inside the string's own buffer, so the pattern must be
    // writable, and the result points into it. root_ takes its own copy of the path.
    char* made = ::mkdtemp(pattern.data());
    // A failure leaves SetUp here with root_ empty. GoogleTest still calls TearDown, which then
    // has no folder to remove.
    ASSERT_NE(made, nullptr);
    root_ = made;
    ::setenv("SIMMAC_ROOT", root_.c_str(), 1);
    ::setenv("SIMMAC_TOOLS_DIR", ZV_TOOLS_DIR, 1);
    platform::OSVersion::setOverride(std::nullopt);
    // The sink holds a pointer to this fixture, so TearDown must take it out before the fixture is
    // destroyed. The lock lets lines arrive from other threads while the test reads them.
    platform::Log::setSink([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(logMutex_);
        log_.push_back(line);
    });
    resetProcessState();
    // Comes after SIMMAC_ROOT is set, so that the machine is made in this test's folder.
    simmac::root();  // creates the default machine
}

// Process-wide state of the app and the platform that must not leak from one test to the next:
// every process-lifetime cache and every test override is reset before and after each test.
void SimMacFixture::resetProcessState() {
    platform::Authorization::setPromptHandler({});
    platform::Authorization::resetPromptCount();
    platform::Authorization::allowPromptsAgainForTesting();
    ZVExtensions::reopenTempFolderForTesting();
    platform::Process::allowRunsAgainForTesting();
    ZVAuthorizationManager::resetForTesting();
    ZVUtils::resetCachesForTesting();
    ZVDomainUtils::resetCachesForTesting();
    ZVDevice::resetCachesForTesting();
    ZVActionsContext::sharedContext().resetForTesting();
    ZVOperationFactory::resetForTesting();
    ZVMainWindowController::setOperationFactoryForTesting(nullptr);
    ZVAddWlanActionOperationHelper::setRenameCommandForTesting({});
    ZVAddWlanActionOperationHelper::setLinkCommandForTesting({});
    ZVLogger::resetSharedLoggerForTesting();
    ZVCrypto::setTrustAnchorPathOverride(std::nullopt);
    ZVKeychainUtils::setTransferPassPhraseOverride(std::nullopt);
    ZVBundleStrings::setResourcesDirectoryOverride(std::nullopt);
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
    platform::Bundle::setBundlePathOverride(std::nullopt);
    platform::Locale::setPreferredLanguagesOverride(std::nullopt);
}

void SimMacFixture::answerAdminPrompt(std::optional<std::string> password) {
    platform::Authorization::setPromptHandler(
        [password](const platform::Authorization::PromptRequest& request)
            -> std::optional<platform::Authorization::Credentials> {
            // The password is captured by value because the handler stays installed after this
            // call returns. The user name comes from each request.
            if (!password) return std::nullopt;
            return platform::Authorization::Credentials{request.defaultUserName, *password};
        });
}

int SimMacFixture::adminPromptCount() const {
    return platform::Authorization::promptCount();
}

void SimMacFixture::TearDown() {
    resetProcessState();
    // Removed after the reset, so lines logged during the reset still go to this fixture's list.
    platform::Log::setSink({});
    platform::OSVersion::setOverride(std::nullopt);
    std::error_code ec;
    // Setting SIMMAC_KEEP to any value, even an empty one, keeps the folder for inspection. The
    // error code makes a failed removal silent instead of throwing.
    if (!root_.empty() && !std::getenv("SIMMAC_KEEP")) fs::remove_all(root_, ec);
}

fs::path SimMacFixture::home() const {
    return simmac::homeDirectory();
}

void SimMacFixture::editMachine(const std::function<void(nlohmann::json&)>& change) {
    simmac::updateMachine(change);
}

void SimMacFixture::setOSVersion(int major, int minor, int maintenance) {
    // Only these three numbers change; other entries under "os" stay as they were.
    editMachine([&](nlohmann::json& m) {
        m["os"]["major"] = major;
        m["os"]["minor"] = minor;
        m["os"]["maintenance"] = maintenance;
    });
}

std::vector<std::string> SimMacFixture::logLines() const {
    std::lock_guard<std::mutex> guard(logMutex_);
    // Returns a copy made under the lock, so callers can walk the lines while other threads go on
    // logging.
    return log_;
}

bool SimMacFixture::logContains(const std::string& text) const {
    for (const auto& line : logLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::vector<nlohmann::json> SimMacFixture::toolCalls() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(root_ / "var/log/calls.jsonl");
    std::string line;
    // A log that does not exist yet ends the loop at once and gives an empty list. A line that is
    // not valid JSON throws.
    while (std::getline(in, line))
        if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
    return calls;
}
