/*
 * Runs the wired network operation on a simulated Mac and checks the profiles, keychain items and
 * tool calls that result. A successful run clears the old profiles and the login's old password
 * item, installs one new profile for the listed networks and sets LanConfigLionFlag to 1; the
 * failures tested here set it to 0. The profile passes through a file at
 * ZVMobileConfigFile::path(), which must be gone after success and after a cancelled prompt. The
 * last test covers how the install script's exit status is read from its output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ActionOperations/ZVAddLanActionOperation.h"
#include "ActionOperations/ZVMobileConfigFile.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "ProfilesFixture.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// Two networks share one EAP block and one credentials entry, C1; document fills in the method.
const char* kTwoWiredNetworks =
    "<action type=\"25\"><LANProfile type=\"1\"><name>Campus LAN</name><credentialsUUID>C1</credentialsUUID>"
    "<LAN><name>eth0</name></LAN><LAN><name>Office Port</name></LAN><EAP><eapMethod>%METHOD%</eapMethod></EAP>"
    "</LANProfile></action>";

std::string document(const std::string& method) {
    std::string actions = kTwoWiredNetworks;
    // 8 is the length of "%METHOD%", the one marker in the text.
    actions.replace(actions.find("%METHOD%"), 8, method);
    return actions;
}

}  // namespace

class ZVAddLanActionOperationTests : public ProfilesFixture {
protected:
    ZVErrorPtr run(const std::string& actions) {
        // 7 is neither of the values the tests expect, so a 0 or 1 afterwards was written by this
        // run and not left from an earlier one.
        LanConfigLionFlag = 7;
        return runDocumentOperation<ZVAddLanActionOperation, ZVAddLANAction>(actions, 25)->error();
    }
    static void addPasswordItem(const std::string& account) {
        platform::KeychainGenericPassword item;
        item.service = ZVKeychainServiceNameFormatLAN;
        item.account = account;
        ASSERT_EQ(platform::Keychain::login()->addGenericPassword(item, "old", false), 0);
    }
    static bool hasPasswordItem(const std::string& account) {
        platform::KeychainGenericPasswordRef item;
        // A result of 0 means that the item was found.
        return platform::Keychain::login()->findGenericPassword(std::string(ZVKeychainServiceNameFormatLAN), account,
                                                                &item) == 0;
    }
};

TEST_F(ZVAddLanActionOperationTests, AdministratorReplacesOldSettingsAndInstallsOneProfileForBothNetworks) {
    answerAdminPrompt(std::string(kAdminPassword));
    std::string sha1 = storeEnrolledCredentials("C1")->certificate->sha1;
    addPasswordItem("jdoe");
    // The second account shows that the deletion is tied to the stored login and not to the
    // service name alone.
    addPasswordItem("someone else");
    install("_computerlevel", profile("old.eth0", {wiredPayload("Campus eth0")}));
    install("alex", profile("old.port", {wiredPayload("Campus Office Port")}));
    // Another network of the same device configuration whose name ends like "Office Port".
    install("_computerlevel", profile("back.port", {wiredPayload("Campus Back Office Port")}));

    EXPECT_EQ(run(document("TLS")), nullptr);
    EXPECT_EQ(LanConfigLionFlag, 1);
    // Both old profiles are gone, from computer and user level, while "Campus Back Office Port"
    // survives: sharing the ending "Office Port" is not enough. The one new profile takes its
    // identifier from the second network.
    EXPECT_EQ(computerLevel(), (std::vector<std::string>{"back.port", "com.tornvale.Office Port"}));
    EXPECT_EQ(userLevel(), std::vector<std::string>{});
    EXPECT_FALSE(hasPasswordItem("jdoe"));
    EXPECT_TRUE(hasPasswordItem("someone else"));
    EXPECT_EQ(platform::Keychain::login()->identityPreference("com.apple.network.eap.user.identity.default"), sha1);
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path())) << "the file with the password is gone";
    Calls installs;
    for (const auto& call : callsOf({"profiles", "sudo"}))
        if (call[1] == "-I" || call[1] == "profiles") installs.push_back(call);
    EXPECT_EQ(installs, (Calls{{"profiles", "-I", "-F", ZVMobileConfigFile::path(), "(root)"}}));
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(ZVAddLanActionOperationTests, PeapSetsNoIdentityPreference) {
    answerAdminPrompt(std::string(kAdminPassword));
    // The same credentials as in the TLS test, so the missing preference is due to the method
    // alone.
    storeEnrolledCredentials("C1");
    EXPECT_EQ(run(document("peap")), nullptr);
    EXPECT_EQ(platform::Keychain::login()->identityPreference("com.apple.network.eap.user.identity.default"), std::nullopt);
}

TEST_F(ZVAddLanActionOperationTests, UserWithSudoRightsInstallsWithoutPrompt) {
    makeNonAdmin(true);
    storeEnrolledCredentials("C1");
    EXPECT_EQ(run(document("peap")), nullptr);
    EXPECT_EQ(LanConfigLionFlag, 1);
    EXPECT_EQ(adminPromptCount(), 0);
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.tornvale.Office Port"});
    Calls sudoInstalls;
    for (const auto& call : callsOf({"sudo"}))
        if (call[2] == "-I") sudoInstalls.push_back(call);
    EXPECT_EQ(sudoInstalls, (Calls{{"sudo", "profiles", "-I", "-F", ZVMobileConfigFile::path()}}));
}

TEST_F(ZVAddLanActionOperationTests, MissingCredentialsFailBeforeAnyFileByOSVersion) {
    // No credentials are stored in this test. Version 10.14 must report code 29 and 10.6 code 3,
    // each with its own message.
    for (int minor : {14, 6}) {
        setOSVersion(10, minor, 0);
        ZVErrorPtr error = run(document("peap"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "ZVAddLanActionOperationErrorDomain");
        EXPECT_EQ(error->code, minor == 14 ? 29 : 3);
        EXPECT_EQ(error->info("message"), minor == 14 ? "mobile profile save failed" : "mobile profile not available");
        EXPECT_EQ(error->info("action"), "AddWlanAction");
        EXPECT_EQ(LanConfigLionFlag, 0);
    }
    // Checked after both passes: neither version got as far as starting a tool.
    EXPECT_EQ(callsOf({"profiles", "sudo"}), Calls{});
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path()));
}

TEST_F(ZVAddLanActionOperationTests, CancelledPromptFinishesWithTheAuthorizationErrorAndLeavesNoFile) {
    // No value stands for a dismissed prompt; by then the profile file may exist, which is why its
    // removal is checked below.
    answerAdminPrompt(std::nullopt);
    storeEnrolledCredentials("C1");
    ZVErrorPtr error = run(document("peap"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "ZVAuthorizationDomain");
    EXPECT_EQ(error->code, 2306);
    EXPECT_EQ(LanConfigLionFlag, 0);
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path()));
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});
}

// Without a login the password search would match any account's item: nothing is deleted.
TEST_F(ZVAddLanActionOperationTests, EntryWithoutLoginDeletesNoPasswordItem) {
    answerAdminPrompt(std::string(kAdminPassword));
    storeCredentials("C1", std::nullopt, "s3cret");
    addPasswordItem("someone");
    EXPECT_EQ(run(document("peap")), nullptr);
    EXPECT_TRUE(hasPasswordItem("someone"));
    // An empty login must be treated like a missing one, and in both cases the installation itself
    // still succeeds.
    storeCredentials("C1", "", "s3cret");
    EXPECT_EQ(run(document("peap")), nullptr);
    EXPECT_TRUE(hasPasswordItem("someone"));
}

TEST(ZVMobileConfigFileStatus, LastMarkerLineIsTheScriptsReport) {
    EXPECT_EQ(ZVMobileConfigFile::reportedExitStatus(std::string("ZV_RC=0\n")), 0);
    // The first line holds the marker only after other text and does not count; the second starts
    // with it and gives 1.
    EXPECT_EQ(ZVMobileConfigFile::reportedExitStatus(std::string("noise ZV_RC=0\nZV_RC=1\n")), 1);
    // No report is kept apart from status 0, so output that merely mentions the marker is not
    // taken for success.
    EXPECT_EQ(ZVMobileConfigFile::reportedExitStatus(std::string("profiles said ZV_RC=0\n")), std::nullopt);
    EXPECT_EQ(ZVMobileConfigFile::reportedExitStatus(std::string("")), std::nullopt);
    EXPECT_EQ(ZVMobileConfigFile::reportedExitStatus(std::nullopt), std::nullopt);
}
