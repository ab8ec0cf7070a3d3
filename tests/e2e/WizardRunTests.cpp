#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVCrypto.h"
#include "Utils/ZVExtensions.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

// Whole runs of the application on a fresh simulated Mac, with the sample document signed the
// way an organization ships it.
class WizardRunTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        pki_ = root() / "pki";
        fs::create_directories(pki_);
        authority_ = pki::TestAuthority::make("Tornvale Test Trust Anchor");
        pki::writeFile(pki_ / "anchor.pem", authority_.certificate.pem());
        ZVCrypto::setTrustAnchorPathOverride((pki_ / "anchor.pem").string());
    }
    void TearDown() override {
        ZVCrypto::setTrustAnchorPathOverride(std::nullopt);
        SimMacFixture::TearDown();
    }
    // The sample document signed by a signer of `authority` (DER, content attached).
    std::string signedSample(const pki::TestAuthority& authority) {
        auto [key, certificate] = authority.issueSigner("Tornvale Document Signer");
        pki::writeFile(pki_ / "signer.pem", certificate.pem());
        pki::writeFile(pki_ / "signer.key", key.pem());
        EXPECT_TRUE(pki::runOpenSSL({"cms", "-sign", "-nodetach", "-binary", "-outform", "DER", "-in",
                                     std::string(ZV_SOURCE_DIR) + "/resources/samples/Tornvale-sample.xml",
                                     "-signer", (pki_ / "signer.pem").string(), "-inkey",
                                     (pki_ / "signer.key").string(), "-out", (pki_ / "signed.der").string()}));
        return readFile(pki_ / "signed.der");
    }

    fs::path pki_;
    pki::TestAuthority authority_;
};

TEST_F(WizardRunTest, SignedSampleDocumentWalksFromWelcomeToDone) {
    HeadlessDriver driver;
    driver.placeDocumentBesideBundle(signedSample(authority_));
    driver.launch();

    auto config = driver.controller()->cloudConfig();
    ASSERT_TRUE(config) << "the signed document was verified and read";
    EXPECT_EQ(config->organization()->name(), "Tornvale Demo University");
    EXPECT_EQ(driver.controller()->currentPhase(), ZVWizardPhaseWelcome);
    EXPECT_NE(driver.state().message.find("Tornvale Demo University"), std::string::npos);

    std::string logFile = ZVLogger::sharedLogger().logFilePath();
    ASSERT_TRUE(driver.run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver.failure();
    EXPECT_EQ(driver.state().message, text("IDS_JOINED"));
    EXPECT_EQ(driver.state().cancelButton.title, text("IDS_DONE"));
    EXPECT_TRUE(driver.showed([](const ZVMainWindowState& s) { return s.message.find("Welcome!") == 0; }));
    EXPECT_TRUE(logContains("starting next phase 4"));
    // The document's text never reaches the log.
    for (const auto& line : logLines()) EXPECT_EQ(line.find("campus network"), std::string::npos) << line;

    ASSERT_TRUE(driver.run({HeadlessDriver::pressCancel()})) << driver.failure();
    EXPECT_TRUE(driver.terminated());
    EXPECT_FALSE(fs::exists(fs::path(logFile).parent_path().parent_path())) << "the temporary folder is removed";
}

TEST_F(WizardRunTest, DocumentSignedUnderAnotherAnchorLeavesTheRunWithoutConfiguration) {
    pki::TestAuthority stranger = pki::TestAuthority::make("Somebody Else", 2);
    HeadlessDriver driver;
    driver.placeDocumentBesideBundle(signedSample(stranger));
    driver.launch();
    EXPECT_FALSE(driver.controller()->cloudConfig());
    EXPECT_TRUE(logContains("_ERROR::Parsing failed"));
    ASSERT_TRUE(driver.run({HeadlessDriver::waitForResult()})) << driver.failure();
    EXPECT_EQ(driver.state().message, text("IDS_JOINED"));
}

TEST_F(WizardRunTest, PlainDocumentIsReadAsItIs) {
    HeadlessDriver driver;
    driver.placeDocumentBesideBundle(readFile(std::string(ZV_SOURCE_DIR) + "/resources/samples/Tornvale-sample.xml"));
    driver.launch();
    ASSERT_TRUE(driver.controller()->cloudConfig());
    EXPECT_EQ(driver.controller()->phases(), (std::vector<int>{1, 3, 4}));
}

}  // namespace
