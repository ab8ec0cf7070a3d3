/*
 * Runs one document on two simulated system releases and checks where each release put the network
 * settings. The document has no credentials action, so the test sets up the identity before the
 * run, and it writes a freshly made CA certificate into the document's %CA% placeholder.
 * Afterwards it reads the login keychain, the profile store and, on the older release, the user's
 * EAP preferences. The test parameter is the minor system version, and it selects the
 * expectations.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVAddLanActionOperation.h"
#include "ConfigurationProfiles.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "KeychainTestIdentities.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "PkiTestAuthority.h"
#include "SignedDocuments.h"
#include "SimMacFixture.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;

namespace {

// A document that adds an 802.1X Wi-Fi network and a wired network, both with EAP-TLS and the
// credentials entry "C1".
const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name>"
    "<domainName>demo.tornvale.example</domainName></organization>"
    "<deviceConfiguration id=\"e2e\"><name>Campus</name><showWelcomeScreen>false</showWelcomeScreen>"
    "<mobileconfigDescriptionMacOS>Campus network settings</mobileconfigDescriptionMacOS>"
    "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>"
    "<action type=\"8\"><certificate><alias>Campus CA</alias><data>%CA%</data></certificate></action>"
    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>"
    "<SSID><name>Campus Secure</name><priority>5</priority></SSID><EAP><eapMethod>tls</eapMethod>"
    "<serverNames>radius.demo.tornvale.example</serverNames><certificate><alias>Campus CA</alias></certificate>"
    "</EAP></WLANProfile></action>"
    "<action type=\"25\"><LANProfile type=\"1\"><name>Campus LAN</name><credentialsUUID>C1</credentialsUUID>"
    "<LAN><name>eth0</name></LAN><EAP><eapMethod>tls</eapMethod></EAP></LANProfile></action>"
    "</deviceConfiguration></zelvaneResponse>";

// A missing file reads as an empty string, so it surfaces in the checks on the content.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The application run end to end: the signed document's Wi-Fi and wired actions install their
// settings (configuration profiles from 10.7; the Wi-Fi network in the system's preference files
// on 10.6), and the enrolled identity (a test identity standing in for enrollment) becomes the
// identity of both networks.
class NetworkProfilesRunTest : public SimMacFixture, public ::testing::WithParamInterface<int> {
protected:
    // The base SetUp goes first because the documents' key folder is placed under root().
    void SetUp() override {
        SimMacFixture::SetUp();
        documents_ = std::make_unique<SignedDocuments>(root() / "pki");
    }

    std::unique_ptr<SignedDocuments> documents_;
};

TEST_P(NetworkProfilesRunTest, AddsTheWiFiAndTheWiredNetwork) {
    const int minor = GetParam();
    // Only the minor version varies: the runs see 10.14.8 and 10.6.8.
    setOSVersion(10, minor, 8);
    pki::TestAuthority campusCA = pki::TestAuthority::make("Campus CA", 1);
    // The returned certificate is kept because its SHA-1 is what the identity preferences must
    // name.
    pki::TestCertificate cert = addEnrolledTestIdentity(campusCA, "Tornvale Vantrel - e2e - 1");

    std::string xml = kDocument;
    // Replaces the four characters of "%CA%" in a copy, leaving kDocument intact for the next
    // parameter. Base64 text needs no XML escaping. Without the placeholder, find() would return
    // npos and replace() would throw.
    xml.replace(xml.find("%CA%"), 4, ZVBase64::encode(campusCA.certificate.der()));
    HeadlessDriver driver;
    ASSERT_TRUE(documents_->runToResult(driver, xml, kAdminPassword));

    auto login = platform::Keychain::login();
    // Wi-Fi has a preference of its own per SSID, while the wired network uses the default one.
    // Both name the same certificate because both profiles refer to C1.
    EXPECT_EQ(login->identityPreference("com.apple.network.eap.user.identity.wlan.ssid.Campus Secure"), cert.sha1UpperHex());
    EXPECT_EQ(login->identityPreference("com.apple.network.eap.user.identity.default"), cert.sha1UpperHex());
    // Checked outside the branch because the wired network becomes a profile on both releases.
    EXPECT_EQ(LanConfigLionFlag, 1);
    std::string store = readFile(simmac::profiles::storePath());
    if (minor >= 7) {
        // The list is compared whole and in order, so an extra profile fails the test too.
        EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"),
                  (std::vector<std::string>{"com.tornvale.Campus Secure", "com.tornvale.eth0"}));
        EXPECT_EQ(wlanConfigLionFlag, 1);
        // The installed Wi-Fi profile trusts the document's CA for the server's certificate.
        EXPECT_NE(store.find("<string>com.apple.security.root</string>"), std::string::npos);
        EXPECT_NE(store.find("radius.demo.tornvale.example"), std::string::npos);
    } else {
        // The Wi-Fi identifier must be absent here, which shows that the network did not also
        // arrive as a profile.
        EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"), std::vector<std::string>{"com.tornvale.eth0"});
        EXPECT_EQ(wlanConfigFlag, 1);
        ZVPropertyList eapProfiles =
            ZVPropertyList::fromData(readFile(home() / "Library/Preferences/com.apple.eap.profiles.plist"));
        ASSERT_EQ(eapProfiles.valueForKey("Profiles").items().size(), 1u);
        // The stored name is the SSID with "WPA: " in front.
        EXPECT_EQ(eapProfiles.valueForKey("Profiles").items()[0].stringForKey("UserDefinedName"), "WPA: Campus Secure");
    }
    EXPECT_EQ(driver.state().message, ZVLanguageResourceManager::sharedManager().textForID("IDS_JOINED").value_or(""));
}

// The values lie on either side of the test's minor >= 7 branch. The generated names, Mac10_14 and
// Mac10_6, keep to the letters, digits and underscores that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Releases, NetworkProfilesRunTest, ::testing::Values(14, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mac10_" + std::to_string(info.param); });

}  // namespace
