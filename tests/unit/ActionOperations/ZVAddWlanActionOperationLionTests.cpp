/*
 * Runs the Wi-Fi action operation from small XML documents against a simulated Mac and checks what
 * it leaves behind. Each operation test sets the OS version, credentials and prompt answer it
 * needs first, then hands a document to the fixture's run helper, which resets the result flag and
 * returns the operation's error. Results are read from the login keychain, the recorded tool
 * calls, the installed profiles, the log and the shared actions context. The enterprise cases
 * install a configuration profile and need an administrator, while the pre-shared key cases only
 * store keychain items or reorder known networks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVMobileConfigFile.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/ZVHandOverValues.h"
#include "ProfilesFixture.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// The networks are pasted in as raw XML, so a caller can pass several SSID elements, one without a
// name, or an empty string for a profile with no network at all. The credentials UUID is fixed to
// C1, so the credentials must be stored under that same key before the run.
std::string enterprise(const std::string& method, const std::string& ssids = "<SSID><name>Corp</name></SSID>"
                                                                          "<SSID><name>Lab</name></SSID>") {
    return "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>" +
           ssids + "<EAP><eapMethod>" + method + "</eapMethod></EAP></WLANProfile></action>";
}

// An unset optional and an empty list both come back as an empty vector, so tests that care about
// the difference check the optional itself. A network without a name shows up as an empty string.
std::vector<std::string> names(const std::optional<std::vector<std::shared_ptr<ZVSSID>>>& ssids) {
    std::vector<std::string> out;
    if (ssids)
        for (const auto& s : *ssids) out.push_back(s->name().value_or(""));
    return out;
}

}  // namespace

class ZVAddWlanActionOperationLionTests : public ProfilesFixture {
protected:
    void TearDown() override {
        // The configured key is static state that outlives the operation; without this reset, a
        // key handed over in one test would still be there for the next one.
        ZVHandOverValues::setConfiguredPSK(std::nullopt);
        ProfilesFixture::TearDown();
    }
    ZVErrorPtr run(const std::string& actions, std::shared_ptr<ZVAddWlanActionOperationLion>* out = nullptr) {
        // 7 is neither of the results the tests expect, so a later 1 (success) or 0 (failure)
        // proves that this run set the flag and that it is not left over from an earlier one.
        wlanConfigLionFlag = 7;
        auto op = runDocumentOperation<ZVAddWlanActionOperationLion, ZVAddWLANAction>(actions, 5);
        if (out) *out = op;
        return op->error();
    }
    static std::optional<std::string> secret(const std::string& service, const std::string& account) {
        platform::KeychainGenericPasswordRef item;
        // A missing item gives nullopt, which keeps "not stored" apart from "stored with an empty
        // secret".
        if (platform::Keychain::login()->findGenericPassword(service, account, &item) != 0) return std::nullopt;
        std::string value;
        platform::Keychain::login()->genericPasswordSecret(*item, &value);
        return value;
    }
    Calls securityCalls() const {
        Calls calls;
        // Element 0 of a recorded call is the tool's name and element 1 its subcommand, so other
        // uses of the security tool are left out of the comparison.
        for (const auto& call : callsOf({"security"}))
            if (call[1] == "add-generic-password") calls.push_back(call);
        return calls;
    }
};

TEST_F(ZVAddWlanActionOperationLionTests, TlsOnMojaveStoresTheIdentityPerSSIDAndInstallsTheProfile) {
    answerAdminPrompt(std::string(kAdminPassword));
    auto identity = storeEnrolledCredentials("C1");
    // A password item left from an earlier setup, under the service name used for Corp. The TLS
    // run has to remove it, which the nullopt lookup below confirms.
    platform::KeychainGenericPassword old;
    old.service = "com.apple.network.eap.user.item.wlan.ssid.Corp";
    old.account = "jdoe";
    platform::Keychain::login()->addGenericPassword(old, "old", false);
    // The user's old profile spells the network CORP while the document says Corp. The user level
    // is expected to be empty afterwards, so the difference in case must not keep the old profile
    // installed.
    install("alex", profile("old.corp", {wifiPayload("CORP")}));

    EXPECT_EQ(run(enterprise("TLS")), nullptr);
    EXPECT_EQ(wlanConfigLionFlag, 1);
    // Both networks go into one profile, whose identifier ends in the name of the last one: Corp,
    // then Lab, gives com.tornvale.Lab.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.tornvale.Lab"});
    EXPECT_EQ(userLevel(), std::vector<std::string>{});
    for (const char* ssid : {"Corp", "Lab"})
        EXPECT_EQ(platform::Keychain::login()->identityPreference(std::string("com.apple.network.eap.user.identity.wlan.ssid.") + ssid),
                  identity->certificate->sha1);
    EXPECT_EQ(secret("com.apple.network.eap.user.item.wlan.ssid.Corp", "jdoe"), std::nullopt);
    EXPECT_TRUE(logContains("Removing generic password for: com.apple.network.eap.user.item.wlan.ssid.Corp"));
    EXPECT_EQ(securityCalls(), Calls{}) << "10.9 and later store through the Wi-Fi keychain calls";
    EXPECT_EQ(names(ZVActionsContext::sharedContext().validSsids()), (std::vector<std::string>{"Corp", "Lab"}));
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path()));
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(ZVAddWlanActionOperationLionTests, PeapOnMavericksStoresUserNameAndPasswordPerSSID) {
    setOSVersion(10, 9, 5);
    answerAdminPrompt(std::string(kAdminPassword));
    storeEnrolledCredentials("C1");
    EXPECT_EQ(run(enterprise("peap")), nullptr);
    EXPECT_EQ(secret("com.apple.network.eap.user.item.wlan.ssid.Corp", "jdoe"), "s3cret");
    EXPECT_EQ(secret("com.apple.network.eap.user.item.wlan.ssid.Lab", "jdoe"), "s3cret");
    EXPECT_EQ(securityCalls(), Calls{});
    // Valid SSIDs accumulate over the add-Wi-Fi actions of a run.
    EXPECT_EQ(run(enterprise("peap", "<SSID><name>Guest</name></SSID>")), nullptr);
    EXPECT_EQ(names(ZVActionsContext::sharedContext().validSsids()), (std::vector<std::string>{"Corp", "Lab", "Guest"}));
}

TEST_F(ZVAddWlanActionOperationLionTests, PeapOnMountainLionAddsThePasswordItemWithTheSecurityTool) {
    setOSVersion(10, 8, 5);
    answerAdminPrompt(std::string(kAdminPassword));
    storeEnrolledCredentials("C1");
    EXPECT_EQ(run(enterprise("peap", "<SSID><name>Corp</name></SSID>")), nullptr);
    // The whole argument list is compared, so the order counts as well. The log holds a
    // placeholder for the password; the keychain lookup after this shows that the real one
    // arrived. With -U the tool updates an item that already exists instead of failing on the
    // duplicate.
    EXPECT_EQ(securityCalls(),
              (Calls{{"security", "add-generic-password", "-a", "jdoe", "-l", "Enterprise Password (Corp)", "-D",
                      "802.1x Password", "-s", "com.apple.network.eap.user.item.wlan.ssid.Corp", "-p", "<redacted>", "-T",
                      "group://Airport", "-T", "/System/Library/CoreServices/SystemUIServer.app", "-T",
                      "/Applications/System Preferences.app", "-T", ZVUtils::pathForEAPOLClient(), "-T",
                      platform::Bundle::bundlePath(), "-U"}}));
    EXPECT_EQ(secret("com.apple.network.eap.user.item.wlan.ssid.Corp", "jdoe"), "s3cret");
}

TEST_F(ZVAddWlanActionOperationLionTests, ProfileWithoutNetworksFailsBeforeAnyFile) {
    storeEnrolledCredentials("C1");
    ZVErrorPtr error = run(enterprise("peap", ""));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "ZVAddWlanActionOperationLionErrorDomain");
    EXPECT_EQ(error->code, 29);
    EXPECT_EQ(error->info("message"), "mobile profile save failed");
    EXPECT_EQ(wlanConfigLionFlag, 0);
    // Neither tool may have been called: the missing networks have to be noticed before anything
    // is installed or run as root.
    EXPECT_EQ(callsOf({"profiles", "sudo"}), Calls{});
}

// A network without a name gives a profile the profiles tool refuses: the root script's status
// makes that the operation's failure, not a success.
TEST_F(ZVAddWlanActionOperationLionTests, ProfileTheToolRefusesIsAFailure) {
    answerAdminPrompt(std::string(kAdminPassword));
    storeEnrolledCredentials("C1");
    ZVErrorPtr error = run(enterprise("peap", "<SSID><priority>1</priority></SSID>"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->info("message"), "adding profile failed");
    EXPECT_EQ(wlanConfigLionFlag, 0);
    // The optional itself must be unset here, since names() would return the same empty vector for
    // an empty list.
    EXPECT_FALSE(ZVActionsContext::sharedContext().validSsids());
    EXPECT_EQ(computerLevel(), std::vector<std::string>{});
    // The profile file must be gone after a failure too, not just after a successful install.
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path()));
    EXPECT_TRUE(logContains("Add profiles script error"));
}

TEST_F(ZVAddWlanActionOperationLionTests, CancelledPromptChangesNothingAfterIt) {
    answerAdminPrompt(std::nullopt);
    storeEnrolledCredentials("C1");
    ZVErrorPtr error = run(enterprise("peap"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "ZVAuthorizationDomain");
    EXPECT_EQ(wlanConfigLionFlag, 0);
    EXPECT_FALSE(ZVActionsContext::sharedContext().validSsids());
    // The network order step comes after authorization, so its log line would show that the
    // operation carried on despite the cancelled prompt.
    EXPECT_FALSE(logContains("Modifing network order"));
    EXPECT_FALSE(fs::exists(ZVMobileConfigFile::path()));
}

TEST_F(ZVAddWlanActionOperationLionTests, PreSharedKeyIsStoredPerSSIDFromTheEntryOrTheHandOver) {
    makeNonAdmin(false);
    storeCredentials("C1", std::nullopt, "entry-psk");
    const std::string psk =
        "<action type=\"5\"><WLANProfile type=\"2\"><credentialsUUID>C1</credentialsUUID><SSID><name>Home</name></SSID>"
        "<SSID><name>Cafe</name></SSID></WLANProfile></action>";
    EXPECT_EQ(run(psk), nullptr);
    EXPECT_EQ(wlanConfigLionFlag, 1);
    EXPECT_EQ(secret("AirPort", "Home"), "entry-psk");
    EXPECT_EQ(secret("AirPort", "Cafe"), "entry-psk");
    Calls calls = securityCalls();
    ASSERT_EQ(calls.size(), 2u);
    // For a pre-shared key the account is the SSID and the service is always AirPort, whereas the
    // enterprise items use the user name as account and put the SSID in the service.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"security", "add-generic-password", "-a", "Home", "-D",
                                                  "AirPort network password", "-s", "AirPort", "-p", "<redacted>", "-T",
                                                  "group://Airport", "-T", "/System/Library/CoreServices/SystemUIServer.app",
                                                  "-T", "/Applications/System Preferences.app", "-T",
                                                  platform::Bundle::bundlePath(), "-T", "/usr/libexec/airportd", "-U"}));
    EXPECT_EQ(adminPromptCount(), 0);
    EXPECT_EQ(callsOf({"profiles"}), Calls{});

    // With the entry's password cleared, the handed-over key is the only source left. Home already
    // holds entry-psk from the first run, so finding handed-over there also shows that the
    // existing item was updated.
    ZVActionsContext::sharedContext().updateCredentialsForUUID("C1", [](ZVCredentialsEntry& e) { e.pass.reset(); });
    ZVHandOverValues::setConfiguredPSK("handed-over");
    EXPECT_EQ(run(psk), nullptr);
    EXPECT_EQ(secret("AirPort", "Home"), "handed-over");
    // Checked after both runs, so that neither source of the key can leak into the log.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find("entry-psk"), std::string::npos) << line;
        EXPECT_EQ(line.find("handed-over"), std::string::npos) << line;
    }
}

TEST_F(ZVAddWlanActionOperationLionTests, PreferredOrderFollowsTheDocumentsPriorities) {
    makeNonAdmin(false);
    ZVPropertyList known = ZVPropertyList::dictionary();
    auto network = [](const std::string& ssid) {
        ZVPropertyList n = ZVPropertyList::dictionary();
        n.setValue("SSIDString", ZVPropertyList::string(ssid));
        return n;
    };
    known.setValue("k-home", network("Home"));
    known.setValue("k-low", network("Low"));
    known.setValue("k-high", network("High"));
    // A known network without an SSIDString cannot be matched to a document network by name; it
    // must be skipped and still keep a place in the order.
    known.setValue("k-passpoint", ZVPropertyList::dictionary());
    ZVPropertyList airport = ZVPropertyList::dictionary();
    airport.setValue("KnownNetworks", known);
    // The order lists the keys of KnownNetworks, not SSIDs, so a priority has to be carried from
    // the document's SSID to its key.
    airport.setValue("PreferredOrder",
                     ZVPropertyList::array({ZVPropertyList::string("k-home"), ZVPropertyList::string("k-passpoint"),
                                            ZVPropertyList::string("k-low"), ZVPropertyList::string("k-high")}));
    pki::writeFile(root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist",
                   airport.xmlData());
    const std::string actions =
        "<action type=\"5\"><WLANProfile type=\"2\"><SSID><name>Low</name><priority>1</priority></SSID>"
        "<SSID><name>High</name><priority>9</priority></SSID></WLANProfile></action>";
    EXPECT_EQ(run(actions), nullptr);
    // High (9) comes before Low (1), and both move ahead of the networks the document does not
    // name. Those keep their earlier order, k-home before k-passpoint.
    EXPECT_TRUE(logContains("Sorted preferred networks (k-high, k-low, k-home, k-passpoint)"));
    EXPECT_TRUE(logContains("did not find SSIDString in profile [key: k-passpoint], possible passpoint profile, SKIPPING"));
}

TEST_F(ZVAddWlanActionOperationLionTests, StatusTextWarnsAboutKeychainPromptsForTlsFromSierra) {
    // The method is written "Tls" here and "TLS" elsewhere, so the check for it must ignore case.
    auto config = profileDocument(enterprise("Tls"));
    auto op = std::make_shared<ZVAddWlanActionOperationLion>();
    op->setAction(actionOfType<ZVAddWLANAction>(config, 5));
    setOSVersion(10, 12, 0);
    EXPECT_NE(op->statusString()->find("please select \"Always allow\" when prompted."), std::string::npos);
    // The same operation object is asked again under the older system, so the text has to be
    // worked out on each call and not kept from the first.
    setOSVersion(10, 11, 0);
    EXPECT_EQ(op->statusString()->find("Always allow"), std::string::npos);
}

// Network names from the document reach every tool as one argument: a command smuggled into
// one would show up in the call log as a sysctl call.
TEST_F(ZVAddWlanActionOperationLionTests, HostileNetworkNamesRunNoCommand) {
    // Before 10.9 the passwords are stored with the security tool, so on this version the names
    // really do pass through command arguments.
    setOSVersion(10, 8, 0);
    answerAdminPrompt(std::string(kAdminPassword));
    storeEnrolledCredentials("C1");
    // Each name tries another way out of an argument: a lone quote, two forms of command
    // substitution, a closed quote followed by a command, and a line break.
    const std::vector<std::string> hostile = {"it's", "$(sysctl -n a)", "`sysctl b`", "x'; sysctl c; '", "l\nsysctl d"};
    std::string ssids;
    for (const auto& name : hostile) ssids += "<SSID><name>" + name + "</name></SSID>";
    // The document is XML: the quote and ampersand-free names go in as they are.
    EXPECT_EQ(run(enterprise("peap", ssids)), nullptr);
    EXPECT_EQ(callsOf({"sysctl"}), Calls{});
    // The last name appears in the identifier with its line break intact, so it was neither split
    // nor shortened on the way to the profiles tool.
    EXPECT_EQ(computerLevel(), std::vector<std::string>{"com.tornvale.l\nsysctl d"});
    // Looking up each secret by its exact service name shows that the name arrived whole, which
    // the absence of sysctl calls alone would not prove.
    for (const auto& name : hostile)
        EXPECT_EQ(secret("com.apple.network.eap.user.item.wlan.ssid." + name, "jdoe"), "s3cret") << name;
}
