#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <openssl/sha.h>

#include "ConfigurationProfiles.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVLogger.h"
#include "Controllers/ZVMainWindowController.h"
#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "DocumentSigning.h"
#include "HeadlessDriver.h"
#include "InstalledApplications.h"
#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/ZVConfiguration.h"
#include "PropertyList.h"
#include "RadiusServer.h"
#include "ReportingService.h"
#include "SampleMac.h"
#include "SystemPreferencesFile.h"
#include "VirtualClock.h"
#include "KeychainTestIdentities.h"
#include "Model/ZVActionsContext.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Keychain.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"
#include "SignedSampleRunFixture.h"
#include "PkiTestAuthority.h"
#include "Utils/ZVKeychainUtils.h"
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
// way an organization ships it, and the organization's services (which know the sample's demo
// user) beside it.
class WizardRunTest : public SignedSampleRunFixture {};

// The sample carries one action of every type; on the Mac the demo prepares, each one succeeds
// and leaves its mark, and the run ends joined.
TEST_F(WizardRunTest, SignedSampleDocumentWalksFromWelcomeToDone) {
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver));

    auto config = driver.controller()->cloudConfig();
    EXPECT_EQ(config->organization()->name(), "Tornvale Demo University");
    EXPECT_EQ(driver.controller()->currentPhase(), ZVWizardPhaseWelcome);
    EXPECT_NE(driver.state().message.find("Tornvale Demo University"), std::string::npos);
    std::set<long> types;
    std::shared_ptr<ZVAddCertificateAction> certificateAction;
    for (const auto& action : config->deviceConfigurations()->actions()) {
        types.insert(action->type());
        if (auto c = std::dynamic_pointer_cast<ZVAddCertificateAction>(action)) certificateAction = c;
    }
    EXPECT_EQ(types, (std::set<long>{1, 4, 5, 8, 11, 12, 13, 16, 21, 23, 25, 27, 28})) << "one action of every type";
    ASSERT_TRUE(certificateAction && certificateAction->certificate());

    std::string logFile = ZVLogger::sharedLogger().logFilePath();
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3))) << driver.failure();
    EXPECT_EQ(driver.state().message, text("IDS_JOINED"));
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(driver.controller()->ignoredError(), nullptr) << "no action failed, not even one set aside";
    EXPECT_EQ(driver.state().cancelButton.title, text("IDS_DONE"));
    EXPECT_TRUE(driver.showed([](const ZVMainWindowState& s) { return s.message.find("Welcome!") == 0; }));
    EXPECT_TRUE(logContains("starting next phase 4"));

    auto ranTool = [&](const std::vector<std::string>& argv) {
        for (const auto& call : toolCalls())
            if (call["argv"].get<std::vector<std::string>>() == argv) return call.value("status", -1) == 0;
        return false;
    };
    // Report: the device report reached the peers first. The enrollment's success event followed;
    // the result page then sent the final report (the last operation, the join, succeeded) and the
    // configuration successes of the Wi-Fi and the wired profile -- both of the wired kind, since
    // the 10.7 report reads the wired flag when it is built.
    EXPECT_TRUE(peers().record().waitForRequests(peers::ReportingService::kJsonEndpoint, 5, std::chrono::seconds(20)));
    auto reports = peers().record().requestsTo(peers::ReportingService::kJsonEndpoint);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(nlohmann::json::parse(reports[0].body)["type"], "deviceReport");
    std::multiset<std::pair<long, long>> events;
    for (size_t i = 1; i < reports.size(); ++i) {
        const auto action = nlohmann::json::parse(reports[i].body)["deviceEvents"][0]["action"];
        events.insert({action["type"].get<long>(), action["errorCode"].get<long>()});
    }
    EXPECT_EQ(events, (std::multiset<std::pair<long, long>>{{23, 2300}, {25, 30}, {25, 30}, {12, 1200}}));
    // System check: the antivirus product the document names was found.
    EXPECT_TRUE(ranTool({"osascript", "-e", "id of application \"example.tornvale.shield\""}));
    // Time check: the Mac's time server was read with administrator rights (the time check's own
    // password prompt; the run's one authorization is the other).
    EXPECT_TRUE(ranTool({"systemsetup", "-getnetworktimeserver"}));
    EXPECT_EQ(adminPromptCount(), 2);
    // Credentials: the demo user was enrolled.
    std::vector<ZVIdentityDictionaryPtr> identities;
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(
                  &identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kSampleLogin) + " - ", std::nullopt),
              0);
    EXPECT_EQ(identities.size(), 1u) << "the demo user was enrolled";
    // Certificate: the campus root is a trusted root of the System keychain...
    const auto& der = certificateAction->certificate()->certificateData();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(der.data(), der.size(), digest);
    char hex[2 * SHA_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    auto trust = platform::Keychain::system()->trustSettings();
    ASSERT_EQ(trust.size(), 1u);
    EXPECT_EQ(trust[0].certificateSHA1, hex);
    EXPECT_EQ(trust[0].result, "trustRoot");
    // ...and Firefox imports it at its next start.
    fs::path firefox = root() / "Applications/Firefox.app/Contents/Resources";
    EXPECT_TRUE(fs::exists(firefox / "defaults/pref/Tornvale Demo University Root CA.cer"));
    EXPECT_TRUE(fs::exists(firefox / "defaults/pref/autoconfig.js"));
    EXPECT_NE(readFile(firefox / "mozilla2.cfg").find("importCert(\"Tornvale Demo University Root CA.cer\");\n"),
              std::string::npos);
    // Proxy: the Wi-Fi service uses the campus proxy.
    auto preferences = simmac::readPropertyListFile(simmac::systemPreferencesFile()).value();
    const auto& proxies = preferences["NetworkServices"]["8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F"]["Proxies"];
    EXPECT_EQ(proxies["HTTPEnable"], 1);
    EXPECT_EQ(proxies["HTTPProxy"], "proxy.demo.tornvale.example");
    EXPECT_EQ(proxies["HTTPPort"], 3128);
    // Software: the agent from the disk image beside the application is an installed application.
    EXPECT_EQ(simmac::installedApplicationNamed("Tornvale Connect"),
              (simmac::InstalledApplication{"Tornvale Connect", SampleMac::bundleIdentifierForSoftware("Tornvale Connect"),
                                            "/Applications/Tornvale Connect.app"}));
    // Continue after the installation cleaned up: the disk image's volume is unmounted.
    EXPECT_TRUE(ranTool({"umount", "/Volumes/Tornvale Connect"}));
    EXPECT_FALSE(fs::exists(root() / "Volumes/Tornvale Connect"));
    // Remove SSID: the old guest network is forgotten.
    EXPECT_EQ(readFile(root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist")
                  .find("Tornvale Guest"),
              std::string::npos);
    // Enable Wi-Fi: the power command for the Wi-Fi interface.
    EXPECT_TRUE(ranTool({"networksetup", "-setairportpower", "en0", "on"}));
    // Wi-Fi and wired settings: one computer-level profile each, with the enrolled identity.
    EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"),
              (std::vector<std::string>{"com.tornvale.Tornvale Secure", "com.tornvale.Tornvale Wired"}));
    auto login = platform::Keychain::login();
    EXPECT_EQ(login->identityPreference("com.apple.network.eap.user.identity.wlan.ssid.Tornvale Secure"),
              login->identityPreference("com.apple.network.eap.user.identity.default"));
    EXPECT_TRUE(login->identityPreference("com.apple.network.eap.user.identity.default"));
    // Connect: the Mac joined the secure network.
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));
    // The document's text never reaches the log.
    for (const auto& line : logLines()) EXPECT_EQ(line.find("campus network"), std::string::npos) << line;

    ASSERT_TRUE(driver.run({HeadlessDriver::pressCancel()})) << driver.failure();
    // The quit ends once the reports and the application's threads still under way have ended.
    ASSERT_TRUE(driver.runUntil([&] { return driver.terminated(); }));
    EXPECT_FALSE(fs::exists(fs::path(logFile).parent_path().parent_path())) << "the temporary folder is removed";
}

// The demo's Mac: the sample's EAP-TLS network decided by FreeRADIUS, which trusts the peers'
// authority that enrolled the demo user.
TEST_F(WizardRunTest, SampleJoinsItsNetworkThroughFreeRadiusAsInTheDemo) {
    std::string why;
    if (!peers::RadiusServer::available(&why)) GTEST_SKIP() << "802.1X proof skipped: " << why;
    ScopedVirtualClock clock;  // the connect action first waits for the system to join by itself
    const fs::path ca = peers().authority().folder();
    peers::RadiusServer radius;
    ASSERT_TRUE(radius.start(root().string() + "-radius",
                             {readFile(ca / "ca-chain.pem"), readFile(ca / "server-chain.pem"),
                              readFile(ca / "server.key"), {{kSampleLogin, kSamplePassword}}},
                             &why))
        << why;
    const auto entry = radius.worldEntry(peers().authority().rootPath());
    prepareSampleMac(SampleMac::Radius{entry["host"], entry["port"], entry["secret"], peers().authority().rootPath()});
    HeadlessDriver driver;
    ASSERT_TRUE(documents().launch(driver, sampleDocument()));
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3))) << driver.failure();
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(driver.state().message, text("IDS_JOINED"));
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));
    // The Mac joined by itself once the RADIUS exchange let the installed profile's identity in; the
    // connect action's wait ended there, without an association of its own.
    std::vector<long> joins;
    for (const auto& call : toolCalls()) {
        if (call["tool"] != "CoreWLAN") continue;
        if (call["argv"] == nlohmann::json({"CoreWLAN", "autoJoin", kSampleSSID})) joins.push_back(call.value("status", -1L));
        EXPECT_NE(call["argv"][1], "associate") << call.dump();
    }
    EXPECT_EQ(joins, std::vector<long>{0});
    radius.stop();
}

TEST_F(WizardRunTest, DocumentSignedUnderAnotherAnchorLeavesTheRunWithoutConfiguration) {
    pki::TestAuthority stranger = pki::TestAuthority::make("Somebody Else", 2);
    HeadlessDriver driver;
    driver.placeDocumentBesideBundle(pki::signDocument(stranger, sampleDocument(), root() / "stranger"));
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

TEST_F(WizardRunTest, SignedDocumentAddsAnEnterpriseNetworkBeforeLion) {
    setOSVersion(10, 6, 8);
    prepareSampleMac();
    // The sample with its network and connect actions swapped for an EAP-TLS network whose
    // credentials stand under their own entry, with a test identity in the login keychain (the
    // sample's enrollment of the demo user runs beside it).
    std::string document = sampleDocument();
    const std::string action =
        "<action type=\"5\"><failAction>1</failAction><WLANProfile type=\"1\"><name>Campus Wi-Fi</name>"
        "<credentialsUUID>E2E-CREDENTIALS</credentialsUUID><SSID><name>Campus</name><priority>10</priority>"
        "<securityType>0</securityType></SSID><EAP><eapMethod>TLS</eapMethod></EAP></WLANProfile></action>";
    const size_t sampleAction = document.find("<action type=\"5\">");
    ASSERT_NE(sampleAction, std::string::npos);
    document.replace(sampleAction, document.find("</action>", sampleAction) + 9 - sampleAction, action);
    const std::string connectAction = "<action type=\"12\"><checkForIP>true</checkForIP></action>";
    ASSERT_NE(document.find(connectAction), std::string::npos);
    document.erase(document.find(connectAction), connectAction.size());
    pki::TestCertificate client =
        pki::makeCertificate(pki::TestKey::shared(2), {.subject = {{"CN", "jdoe.demo.tornvale.example"}}},
                             &documents().anchor().certificate, &documents().anchor().key);
    addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(2), client, "Tornvale Vantrel - test");
    ZVActionsContext::sharedContext().resetForTesting();
    ZVActionsContext::sharedContext().ensureCredentialsForUUID("E2E-CREDENTIALS");
    ZVActionsContext::sharedContext().updateCredentialsForUUID("E2E-CREDENTIALS", [](ZVCredentialsEntry& e) {
        e.login = "jdoe";
        e.commonName = "jdoe.demo.tornvale.example";
    });

    HeadlessDriver driver;
    ASSERT_TRUE(documents().launch(driver, document));
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3)))
        << driver.failure();
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    ZVActionsContext::sharedContext().resetForTesting();

    fs::path preferences = home() / "Library/Preferences";
    ZVPropertyList profiles = ZVPropertyList::fromData(readFile(preferences / "com.apple.eap.profiles.plist"));
    ASSERT_EQ(profiles.valueForKey("Profiles").items().size(), 1u);
    ZVPropertyList profile = profiles.valueForKey("Profiles").items()[0];
    EXPECT_EQ(profile.stringForKey("UserDefinedName"), "WPA: Campus");
    ZVPropertyList bindings = ZVPropertyList::fromData(
        readFile(preferences / "ByHost/com.apple.eap.bindings.564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D.plist"));
    ASSERT_EQ(bindings.valueForKey("a4:83:e7:1c:5b:20").items().size(), 1u);
    EXPECT_EQ(bindings.valueForKey("a4:83:e7:1c:5b:20").items()[0].stringForKey("UniqueIdentifier"),
              profile.stringForKey("UniqueIdentifier"));
    ZVPropertyList known = ZVPropertyList::fromData(
        readFile(root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist"));
    ASSERT_EQ(known.valueForKey("KnownNetworks").keys().size(), 1u);
    // The machine's own network preferences, made when first needed, gained the preferred network.
    ZVPropertyList preferencesList =
        ZVPropertyList::fromData(readFile(root() / "Library/Preferences/SystemConfiguration/preferences.plist"));
    std::string setId = preferencesList.stringForKey("CurrentSet").value_or("").substr(6);
    ZVPropertyList preferred = preferencesList.valueForKey("Sets").valueForKey(setId).valueForKey("Network").valueForKey(
        "Interface").valueForKey("en0").valueForKey("AirPort").valueForKey("PreferredNetworks");
    ASSERT_EQ(preferred.items().size(), 1u);
    EXPECT_EQ(preferred.items()[0].stringForKey("SSID_STR"), "Campus");
    EXPECT_EQ(preferencesList.valueForKey("Sets").valueForKey(setId).valueForKey("Network").valueForKey("Interface")
                  .valueForKey("en0").valueForKey("AirPort").stringForKey("JoinMode"),
              "Automatic");
    EXPECT_EQ(platform::Keychain::login()->identityPreference("com.apple.network.eap.user.identity.wlan.ssid.Campus"),
              client.sha1UpperHex());
    EXPECT_EQ(wlanConfigFlag.load(), 1);
}

}  // namespace
