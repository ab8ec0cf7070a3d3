#include <gtest/gtest.h>

#include "ConfigurationProfiles.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Machine.h"
#include "Model/ZVActionsContext.h"
#include "SignedSampleRunFixture.h"
#include "Utils/ZVKeychainUtils.h"
#include "platform/Keychain.h"

// The signed sample run to its end against the organization's services (enrollment of the demo
// user, the EAP-TLS Wi-Fi profile, the join), then the troubleshooting menu's revert: the Mac
// keeps nothing of the run's profiles, certificates and credentials, and the wizard starts over.
class RevertRunTest : public SignedSampleRunFixture {
protected:
    static std::vector<ZVIdentityDictionaryPtr> enrolledIdentities() {
        std::vector<ZVIdentityDictionaryPtr> identities;
        ZVKeychainUtils::retrieveIdentities(&identities,
                                            "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kSampleLogin) + " - ",
                                            std::nullopt);
        return identities;
    }
};

TEST_F(RevertRunTest, RevertLeavesNothingOfTheRunsProfileCertificateAndCredentials) {
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver));
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3))) << driver.failure();
    ASSERT_EQ(driver.controller()->lastError(), nullptr);

    // What the run left: the identity, the profile of the sample's network, the credentials.
    const std::string profile = std::string("com.tornvale.") + kSampleSSID;
    auto identities = enrolledIdentities();
    ASSERT_EQ(identities.size(), 1u);
    const std::string certificateSHA1 = identities[0]->certificate->sha1;
    auto installed = simmac::profiles::installedIdentifiers("_computerlevel");
    ASSERT_NE(std::find(installed.begin(), installed.end(), profile), installed.end());
    ASSERT_FALSE(ZVActionsContext::sharedContext().credentials().empty());

    driver.delegate().revertChanges();
    // The revert runs on a thread of its own; the wizard starts from the beginning when it is done.
    ASSERT_TRUE(driver.runUntil([&] { return ZVActionsContext::sharedContext().credentials().empty() &&
                                             driver.controller()->currentPhase() != ZVWizardPhaseResult; },
                                std::chrono::minutes(1)));

    EXPECT_TRUE(enrolledIdentities().empty());
    EXPECT_EQ(platform::Keychain::login()->certificateWithSHA1(certificateSHA1), nullptr);
    installed = simmac::profiles::installedIdentifiers("_computerlevel");
    EXPECT_EQ(std::find(installed.begin(), installed.end(), profile), installed.end());
    platform::KeychainGenericPasswordRef item;
    EXPECT_NE(platform::Keychain::login()->findGenericPassword(
                  std::string("com.apple.network.eap.user.item.wlan.ssid.") + kSampleSSID, kSampleLogin, &item),
              0);
    bool removedAsRoot = false;
    for (const auto& call : toolCalls())
        removedAsRoot = removedAsRoot || (call["argv"] == nlohmann::json({"profiles", "-R", "-p", profile}) &&
                                          call.value("privileged", false));
    EXPECT_TRUE(removedAsRoot);
    // The sample's enable-Wi-Fi action is undone too; the wizard waits on its welcome page.
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
    EXPECT_EQ(driver.controller()->currentPhase(), ZVWizardPhaseWelcome);
}

// The sample as an organization that joins its Wi-Fi with the user's password (PEAP) ships it:
// the run stores the user's 802.1X password for the network in the login keychain, found by the
// network and the user name, besides the enrolled identity.
class PasswordWiFiRunTest : public RevertRunTest {
protected:
    bool runToResult(HeadlessDriver& driver) {
        std::string document = sampleDocument();
        const std::string tls = "<eapMethod>tls</eapMethod></EAP></WLANProfile>";
        const size_t at = document.find(tls);
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return false;
        document.replace(at, tls.size(), "<eapMethod>peap</eapMethod></EAP></WLANProfile>");
        if (!launchSignedSample(driver, document)) return false;
        // The campus network takes the demo user's password.
        editMachine([](nlohmann::json& m) {
            for (auto& network : m["wifi"]["networks"])
                if (network.value("ssid", "") == kSampleSSID)
                    network["accepts"]["users"] = {{{"user", kSampleLogin}, {"password", kSamplePassword}}};
        });
        const bool ran = driver.run(sampleWalk(), std::chrono::minutes(3));
        EXPECT_TRUE(ran) << driver.failure();
        EXPECT_EQ(driver.controller()->lastError(), nullptr);
        EXPECT_TRUE(passwordStored()) << "the run stored the user's password for the network";
        EXPECT_EQ(enrolledIdentities().size(), 1u);
        return ran;
    }
    static bool passwordStored() {
        platform::KeychainGenericPasswordRef item;
        return platform::Keychain::login()->findGenericPassword(
                   std::string("com.apple.network.eap.user.item.wlan.ssid.") + kSampleSSID, kSampleLogin, &item) == 0;
    }
    // Start over from the menu, as the user does on the result page: the wizard waits on its
    // welcome page again.
    static void startOver(HeadlessDriver& driver) {
        driver.delegate().startFromBeginning();
        ASSERT_TRUE(driver.runUntil([&] { return driver.controller()->currentPhase() == ZVWizardPhaseWelcome; }));
    }
};

// Start over keeps what the run entered: a revert chosen after it still finds the user whose
// identity and password the run left on the Mac.
TEST_F(PasswordWiFiRunTest, RevertAfterStartOverLeavesNothingOfTheRun) {
    HeadlessDriver driver;
    ASSERT_TRUE(runToResult(driver));
    const std::string certificateSHA1 = enrolledIdentities().at(0)->certificate->sha1;
    startOver(driver);

    driver.delegate().revertChanges();
    // The revert runs on a thread of its own and forgets the credentials when it is done.
    ASSERT_TRUE(driver.runUntil([&] { return ZVActionsContext::sharedContext().credentials().empty(); },
                                std::chrono::minutes(1)));
    ASSERT_TRUE(driver.run({HeadlessDriver::waitUntil("the wizard at its start", [](HeadlessDriver& d) {
        return d.settled() && d.controller()->currentPhase() == ZVWizardPhaseWelcome;
    })})) << driver.failure();
    EXPECT_TRUE(enrolledIdentities().empty());
    EXPECT_EQ(platform::Keychain::login()->certificateWithSHA1(certificateSHA1), nullptr);
    EXPECT_FALSE(passwordStored());
    auto installed = simmac::profiles::installedIdentifiers("_computerlevel");
    EXPECT_EQ(std::find(installed.begin(), installed.end(), std::string("com.tornvale.") + kSampleSSID),
              installed.end());
}

// A flush chosen after start over removes the password the run stored for the user, and asks for
// the credentials again.
TEST_F(PasswordWiFiRunTest, FlushAfterStartOverRemovesTheStoredPassword) {
    HeadlessDriver driver;
    ASSERT_TRUE(runToResult(driver));
    startOver(driver);

    driver.delegate().flushOldCredentials();
    EXPECT_FALSE(passwordStored());
    // The prompt shown again makes the entry anew, with no user name in it.
    for (const auto& [uuid, entry] : ZVActionsContext::sharedContext().credentials()) EXPECT_FALSE(entry.login) << uuid;
    ASSERT_TRUE(driver.run({HeadlessDriver::waitUntil("the credentials prompt", [](HeadlessDriver& d) {
        return d.settled() && std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(d.state().promptView) != nullptr;
    })})) << driver.failure();
    EXPECT_EQ(driver.controller()->currentPhase(), ZVWizardPhaseRunActions);
}
