#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "Controllers/ZVMainWindowController.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "DiskImage.h"
#include "HeadlessDriver.h"
#include "InstalledApplications.h"
#include "PropertyList.h"
#include "SignedDocuments.h"
#include "SimMacFixture.h"
#include "SystemPreferencesFile.h"
#include "Utils/ZVBase64.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* kWiFiService = "8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F";

// One run of the application whose document trusts a certificate authority, sets a proxy,
// checks for an antivirus product and the clock, and installs software from the resources.
class MacChangingActionsRunTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        documents_ = std::make_unique<SignedDocuments>(root() / "pki");
    }

    std::unique_ptr<SignedDocuments> documents_;
};

TEST_F(MacChangingActionsRunTest, CertificateProxyChecksAndSoftwareLeaveTheirMarksOnTheMac) {
    pki::TestAuthority campusCA = pki::TestAuthority::make("Tornvale Campus CA", 2);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelvaneResponse version=\"1.0\">"
        "<organization><name>Tornvale Demo University</name></organization>"
        "<deviceConfiguration id=\"e2e\"><name>Campus</name><showWelcomeScreen>true</showWelcomeScreen>"
        "<description>Welcome to the campus.</description>"
        "<action type=\"8\"><certificate><alias>Campus CA</alias><data>" +
        ZVBase64::encode(campusCA.certificate.der()) +
        "</data><useSystemStore>true</useSystemStore></certificate></action>"
        "<action type=\"13\"><proxyConfiguration><useProxyServer>true</useProxyServer>"
        "<proxyServer>proxy.demo.tornvale.example</proxyServer><proxyServerPort>8080</proxyServerPort>"
        "</proxyConfiguration></action>"
        "<action type=\"21\"><offline><enable>true</enable><check type=\"1\"><Antiviruses><Antivirus>"
        "<AntivirusName>Browser</AntivirusName><PackageName>org.mozilla.firefox</PackageName>"
        "</Antivirus></Antiviruses></check></offline></action>"
        "<action type=\"27\"><timeServer>time.apple.com</timeServer></action>"
        "<action type=\"11\"><software pathType=\"2\"><name>Campus Agent</name><path>Campus Agent.dmg</path>"
        "<message>The campus agent will be installed.</message><dontInstallIfInstalled>true</dontInstallIfInstalled>"
        "</software></action>"
        "</deviceConfiguration></zelvaneResponse>";

    HeadlessDriver driver;
    // The installer beside the application: a disk image whose volume holds the agent.
    fs::path volume = root() / "build/volume";
    fs::create_directories(volume / "Campus Agent.app/Contents/MacOS");
    ASSERT_TRUE(simmac::writePropertyListFile(volume / "Campus Agent.app/Contents/Info.plist",
                                              {{"CFBundleIdentifier", "edu.tornvale.agent"}}));
    ASSERT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(volume, "Campus Agent"),
                                       driver.externalResourcesPath() / "software/Campus Agent.dmg"));
    std::optional<std::string> promptMessage;
    ASSERT_TRUE(documents_->runToResult(driver, xml, kAdminPassword,
                                        {HeadlessDriver::pressNext(),
                                         HeadlessDriver::fillPrompt([&](ZVOperationPromptBaseHandler& prompt) {
                                             promptMessage = dynamic_cast<ZVMessagePromptHandler&>(prompt).messageText();
                                         }),
                                         HeadlessDriver::pressNext(),
                                         // Once the installer ran, the wizard asks to go on (Continue).
                                         HeadlessDriver::pressNext()}));
    EXPECT_EQ(promptMessage, "The campus agent will be installed.");

    // The campus CA is a trusted root of the System keychain.
    auto trust = platform::Keychain::system()->trustSettings();
    ASSERT_EQ(trust.size(), 1u);
    EXPECT_EQ(trust[0].certificateSHA1, campusCA.certificate.sha1UpperHex());
    EXPECT_EQ(trust[0].result, "trustRoot");

    // The Wi-Fi service has the proxy, applied once; the wired service has none.
    ordered_json prefs = simmac::readPropertyListFile(simmac::systemPreferencesFile()).value();
    const ordered_json proxies = prefs["NetworkServices"][kWiFiService]["Proxies"];
    EXPECT_EQ(proxies["HTTPEnable"], 1);
    EXPECT_EQ(proxies["HTTPProxy"], "proxy.demo.tornvale.example");
    EXPECT_EQ(proxies["HTTPPort"], 8080);
    EXPECT_FALSE(prefs["NetworkServices"]["2F4E6A8C-1B3D-4E5F-8A9B-0C1D2E3F4A5B"]["Proxies"].contains("HTTPProxy"));
    EXPECT_EQ(simmac::systemPreferencesApplyCount(), 1);

    // The agent is an installed application with its bundle in /Applications.
    EXPECT_EQ(simmac::installedApplicationNamed("Campus Agent"),
              (simmac::InstalledApplication{"Campus Agent", "edu.tornvale.agent", "/Applications/Campus Agent.app"}));
    EXPECT_TRUE(fs::exists(root() / "Applications/Campus Agent.app/Contents/Info.plist"));
    EXPECT_TRUE(fs::exists(root() / "Volumes/Campus Agent"));
    // The run's one authorization, and the time check's AppleScript, which asks on its own.
    EXPECT_EQ(adminPromptCount(), 2);
}

}  // namespace
