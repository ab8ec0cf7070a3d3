#include <gtest/gtest.h>

#include "ConfigurationProfiles.h"
#include "Controllers/ZVAppDelegate.h"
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
