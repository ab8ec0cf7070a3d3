/*
 * Undoes small configuration documents on a simulated Mac and checks that what their actions had
 * set up is gone, while everything else stays. A test seeds the login keychain, the installed
 * profiles and the shared ZVActionsContext, builds a document from XML fragments and hands it to
 * ZVChangesReverter. The outcome is read twice: from the recorded tool calls, filtered by
 * changingCalls, and from the state left behind. The context ties a Wi-Fi action to a login
 * through the credentials UUID, so logins, the system version and the answer to the administrator
 * prompt must be set before the revert starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ConfigurationProfiles.h"
#include "Machine.h"
#include "Controllers/ZVChangesReverter.h"
#include "KeychainTestIdentities.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Parser/ZVDocumentLoader.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVPropertyList.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kLogin[] = "jdoe";

// Reads in binary mode, so the bytes reach the property list parser unchanged. A file that can't
// be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The actions are pasted in unescaped, so callers must pass well-formed XML. Their order in the
// string is the document order, on which the expected call lists and the index checks rely.
std::shared_ptr<ZVCloudConfig> documentWithActions(const std::string& actions) {
    return ZVDocumentLoader::parseDocument(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zelvaneResponse version=\"1.0\"><organization><name>Acme</name>"
        "</organization><deviceConfiguration id=\"r\"><name>Campus</name>" +
        actions + "</deviceConfiguration></zelvaneResponse>");
}

// The TLSEnrollment element is what separates the two kinds of credentials action here: with it,
// revert deletes the identity of the login; without it, the identity must survive.
std::string credentialsAction(const std::string& uuid, bool tlsEnrollment) {
    return "<action type=\"23\"><credentials><UUID>" + uuid + "</UUID>" +
           (tlsEnrollment ? "<TLSEnrollment><URL>https://127.0.0.1:1/enroll</URL></TLSEnrollment>" : "") +
           "</credentials></action>";
}

// The SSIDs keep the order of the list, which matters because the last one names the configuration
// profile that revert removes. An empty list gives a Wi-Fi action without an SSID. The UUID is
// only a reference and need not have an entry in the context.
std::string wifiAction(const std::string& profileName, const std::vector<std::string>& ssids, const std::string& uuid) {
    std::string xml = "<action type=\"5\"><WLANProfile type=\"1\"><name>" + profileName + "</name><credentialsUUID>" +
                      uuid + "</credentialsUUID>";
    for (const auto& ssid : ssids) xml += "<SSID><name>" + ssid + "</name></SSID>";
    return xml + "<EAP><eapMethod>peap</eapMethod></EAP></WLANProfile></action>";
}

// The data is the same filler for every fingerprint, so the certificate to delete can be told only
// by the fingerprint.
std::string certificateAction(const std::string& fingerprint) {
    return "<action type=\"8\"><certificate><alias>CA</alias><fingerPrint>" + fingerprint +
           "</fingerPrint><data>AAAA</data></certificate></action>";
}

// The calls of the tools that change what revert undoes, as argv lists with their privilege.
std::vector<std::pair<json, bool>> changingCalls(const std::vector<json>& calls) {
    // Keeps the calls in the order they were recorded, so a test can compare the whole list and
    // thereby check the order of the undo steps too.
    std::vector<std::pair<json, bool>> found;
    for (const auto& call : calls) {
        // A record without a tool name counts as an empty name and is dropped, and one without a
        // privilege flag counts as unprivileged.
        const std::string tool = call.value("tool", "");
        if (tool == "security" || tool == "profiles" || tool == "networksetup" || tool == "umount")
            found.emplace_back(call["argv"], call.value("privileged", false));
    }
    return found;
}

// Helpers that seed and query the simulated machine. The keychain pair must build the same service
// name, and the profile helper installs at the level that the tests later list.
class ZVChangesReverterTest : public SimMacFixture {
protected:
    // The entry is created first, so the update has one to work on. The password is the same for
    // every entry because no test here looks at it; only the login decides which items go.
    static void setLogin(const std::string& uuid, std::optional<std::string> login) {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID(uuid);
        context.updateCredentialsForUUID(uuid, [&](ZVCredentialsEntry& e) {
            e.login = login;
            e.pass = "secret";
        });
    }
    // An item is found by service and account together, so one SSID can hold items for several
    // users. The assertion leaves only this helper when it fails; the calling test goes on.
    static void addPasswordItem(const std::string& ssid, const std::string& account) {
        platform::KeychainGenericPassword item;
        item.service = "com.apple.network.eap.user.item.wlan.ssid." + ssid;
        item.account = account;
        item.description = "802.1x Password";
        ASSERT_EQ(platform::Keychain::login()->addGenericPassword(item, "pw", false), 0);
    }
    // Status 0 means found. Every other status counts as absent.
    static bool hasPasswordItem(const std::string& ssid, const std::string& account) {
        platform::KeychainGenericPasswordRef item;
        return platform::Keychain::login()->findGenericPassword("com.apple.network.eap.user.item.wlan.ssid." + ssid,
                                                                account, &item) == 0;
    }
    // Each profile gets a fresh UUID, so two profiles in one test differ in more than their
    // identifier. The payload list is empty because revert picks the profile by identifier alone.
    static void installComputerProfile(const std::string& identifier) {
        ZVPropertyList p = ZVPropertyList::dictionary();
        p.setValue("PayloadIdentifier", ZVPropertyList::string(identifier));
        p.setValue("PayloadUUID", ZVPropertyList::string(ZVExtensions::randomUUID()));
        p.setValue("PayloadType", ZVPropertyList::string("Configuration"));
        p.setValue("PayloadVersion", ZVPropertyList::integer(1));
        p.setValue("PayloadContent", ZVPropertyList::array());
        auto outcome = simmac::profiles::install(p.xmlData(), "_computerlevel", "fixture", "fixture");
        ASSERT_EQ(outcome.status, 0) << outcome.message;
    }
    // The keychain that the security tool is expected to name as its last argument when a
    // certificate is deleted.
    static std::string loginKeychainPath() {
        return platform::ProcessInfo::homeDirectory() + "/Library/Keychains/login.keychain";
    }
};

// One run on 10.14 with every kind revert undoes: the enrolled identity of the login, the
// certificate in the login keychain, Wi-Fi power, the Wi-Fi configuration profile named after the
// last SSID and the 802.1X password of each SSID; other users' items stay.
TEST_F(ZVChangesReverterTest, UndoesEachActionKindFrom10_7) {
    answerAdminPrompt(kAdminPassword);
    auto ca = pki::TestAuthority::make("Revert Test CA", 7);
    pki::CertificateOptions options;
    options.subject = {{"CN", kLogin}};
    auto enrolled = pki::makeCertificate(pki::TestKey::shared(2), options, &ca.certificate, &ca.key);
    // The label holds the hash of the login between a fixed prefix and a number. The check after
    // the revert searches by the prefix alone, so an identity left under another hash would show
    // up as well.
    addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(2), enrolled,
                    "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kLogin) + " - 1");
    ASSERT_EQ(platform::Keychain::login()->addCertificate(ca.certificate.der()), 0);
    // Only the identifier ending in the last SSID of the Wi-Fi action, Campus Guest, may be
    // removed. The second profile shares the prefix and must stay.
    installComputerProfile("com.tornvale.Campus Guest");
    installComputerProfile("com.tornvale.Other");
    addPasswordItem("Campus Secure", kLogin);
    addPasswordItem("Campus Guest", kLogin);
    // Same SSID but another account: this item shows that the login, not just the network, selects
    // what is deleted.
    addPasswordItem("Campus Guest", "someone.else");
    setLogin("C1", kLogin);
    ZVActionsContext::sharedContext().addInstalledSoftwarePath("/Volumes/Untouched");

    // Four actions in document order, but only three changing calls are expected below. The
    // credentials action deletes its identity without any of the filtered tools, so its effect is
    // checked in the keychain.
    auto config = documentWithActions(credentialsAction("C1", true) + certificateAction(ca.certificate.sha1UpperHex()) +
                                      "<action type=\"4\"/>" +
                                      wifiAction("Campus WiFi", {"Campus Secure", "Campus Guest"}, "C1"));
    ASSERT_TRUE(config);
    ZVChangesReverter::revertChanges(config);

    // Compares order, arguments and privilege at once: the certificate and the profile are removed
    // with administrator rights, while Wi-Fi power is switched off without them.
    EXPECT_EQ(changingCalls(toolCalls()),
              (std::vector<std::pair<json, bool>>{
                  {json({"security", "delete-certificate", "-Z", ca.certificate.sha1UpperHex(), loginKeychainPath()}), true},
                  {json({"networksetup", "-setairportpower", "en0", "off"}), false},
                  {json({"profiles", "-R", "-p", "com.tornvale.Campus Guest"}), true},
              }));
    std::vector<ZVIdentityDictionaryPtr> identities;
    // The status is the Security framework's code for an item that was not found. The fallback
    // test below expects 0 from the same query, because there the identity stays.
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(&identities, "Tornvale Vantrel - ", std::nullopt), -25300);
    EXPECT_EQ(platform::Keychain::login()->certificateWithSHA1(ca.certificate.sha1UpperHex()), nullptr);
    EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"), std::vector<std::string>{"com.tornvale.Other"});
    EXPECT_FALSE(hasPasswordItem("Campus Secure", kLogin));
    EXPECT_FALSE(hasPasswordItem("Campus Guest", kLogin));
    EXPECT_TRUE(hasPasswordItem("Campus Guest", "someone.else"));
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
    // The login is needed until the Wi-Fi action has used it, so the entries can be emptied only
    // after that.
    EXPECT_TRUE(ZVActionsContext::sharedContext().credentials().empty());
    // No software action: what installers recorded is left alone.
    EXPECT_EQ(ZVActionsContext::sharedContext().installedSoftwarePaths(), std::vector<std::string>{"/Volumes/Untouched"});
}

// A refused administrator prompt leaves the computer-level profile in place; the walk goes on.
TEST_F(ZVChangesReverterTest, RefusedAuthorizationLeavesTheProfileAndGoesOn) {
    // No answer to the administrator prompt is set up in this test, which is what makes the
    // authorization fail.
    installComputerProfile("com.tornvale.Campus Secure");
    addPasswordItem("Campus Secure", kLogin);
    setLogin("C1", kLogin);
    ZVChangesReverter::revertChanges(
        documentWithActions(wifiAction("Campus WiFi", {"Campus Secure"}, "C1") + "<action type=\"4\"/>"));
    auto calls = changingCalls(toolCalls());
    // Stops here on a wrong count, because the next lines index into the list.
    ASSERT_EQ(calls.size(), 2u);
    // The attempt is recorded with the privilege flag false, unlike the same call in the first
    // test, and the profile is still installed afterwards.
    EXPECT_EQ(calls[0], std::make_pair(json({"profiles", "-R", "-p", "com.tornvale.Campus Secure"}), false));
    EXPECT_EQ(calls[1].first, json({"networksetup", "-setairportpower", "en0", "off"}));
    EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"),
              std::vector<std::string>{"com.tornvale.Campus Secure"});
    // The password item goes even though the profile could not be removed; the two steps do not
    // depend on each other.
    EXPECT_FALSE(hasPasswordItem("Campus Secure", kLogin));
}

// Without a credentials entry of its own, a Wi-Fi action uses the login of the credentials
// action before it; a credentials action without TLS enrollment deletes no identity.
TEST_F(ZVChangesReverterTest, WiFiActionFallsBackOnTheLoginFoundBefore) {
    auto ca = pki::TestAuthority::make("Revert Test CA", 7);
    pki::CertificateOptions options;
    options.subject = {{"CN", kLogin}};
    auto enrolled = pki::makeCertificate(pki::TestKey::shared(2), options, &ca.certificate, &ca.key);
    // The same kind of identity as in the first test, so the missing TLSEnrollment element is the
    // only reason for it to survive.
    addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(2), enrolled,
                    "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kLogin) + " - 1");
    addPasswordItem("Lab", kLogin);
    setLogin("C1", kLogin);
    // The UUID of the Wi-Fi action has no entry, so its login can come only from C1, the
    // credentials action before it: jdoe is carried over and the Lab item of jdoe goes.
    ZVChangesReverter::revertChanges(
        documentWithActions(credentialsAction("C1", false) + wifiAction("Lab WiFi", {"Lab"}, "NOT-IN-CONTEXT")));
    EXPECT_FALSE(hasPasswordItem("Lab", kLogin));
    std::vector<ZVIdentityDictionaryPtr> identities;
    // Status 0 means that the query still finds an identity.
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(&identities, "Tornvale Vantrel - ", std::nullopt), 0);
}

// Before 10.7 the Wi-Fi settings live in the system's files: the EAP profiles named after the
// Wi-Fi profile and after its SSIDs (what the add-Wi-Fi operation writes) go, every other entry
// stays, and the files are written back as root.
TEST_F(ZVChangesReverterTest, Before10_7RemovesTheEapProfileFromTheSystemFiles) {
    // The version must be set before the revert, as it decides between editing the files and
    // calling the profiles tool.
    setOSVersion(10, 6, 8);
    answerAdminPrompt(kAdminPassword);
    const fs::path file = home() / "Library/Preferences/com.apple.eap.profiles.plist";
    fs::create_directories(file.parent_path());
    // Builds one EAP profile entry. The unique identifier is random, so the name is all that
    // revert can match on.
    auto entry = [](const std::string& name) {
        ZVPropertyList p = ZVPropertyList::dictionary();
        p.setValue("UserDefinedName", ZVPropertyList::string(name));
        p.setValue("UniqueIdentifier", ZVPropertyList::string(ZVExtensions::randomUUID()));
        return p;
    };
    ZVPropertyList profiles = ZVPropertyList::dictionary();
    // The first name comes from the Wi-Fi profile and the second from its SSID, each after the
    // "WPA: " prefix. The third merely begins like the first, so it shows that whole names are
    // compared.
    profiles.setValue("Profiles", ZVPropertyList::array({entry("WPA: Campus WiFi"), entry("WPA: Campus Secure"),
                                                         entry("WPA: Campus WiFi 2")}));
    std::ofstream(file) << profiles.xmlData();

    ZVChangesReverter::revertChanges(documentWithActions(wifiAction("Campus WiFi", {"Campus Secure"}, "C1")));

    std::vector<std::string> left;
    // An entry without a name would appear as an empty string and fail the comparison instead of
    // being skipped.
    for (const auto& p : ZVPropertyList::fromData(readFile(file)).valueForKey("Profiles").items())
        left.push_back(p.stringForKey("UserDefinedName").value_or(""));
    EXPECT_EQ(left, (std::vector<std::string>{"WPA: Campus WiFi 2"}));
    // On this system the files are the only place to change, so the profiles tool must not appear
    // among the calls at all.
    for (const auto& call : toolCalls()) EXPECT_NE(call.value("tool", ""), "profiles");
}

// The same action passes en0 before "off" in the first test. On 10.5 the argument list must leave
// the interface out, and the power state must change all the same.
TEST_F(ZVChangesReverterTest, On10_5WiFiPowerIsSwitchedOffWithoutAnInterfaceName) {
    setOSVersion(10, 5, 8);
    ZVChangesReverter::revertChanges(documentWithActions("<action type=\"4\"/>"));
    auto calls = changingCalls(toolCalls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, json({"networksetup", "-setairportpower", "off"}));
    EXPECT_FALSE(simmac::machine()["wifi"]["power"].get<bool>());
}

// Software: a disk-image action unmounts every recorded folder, a zip action removes them; either
// forgets them. A package or a missing path undoes nothing and keeps the record.
TEST_F(ZVChangesReverterTest, SoftwareUnmountsOrRemovesWhatTheInstallersRecorded) {
    // The two cases with path type 0 and a file path differ only in the ending: Setup.dmg is
    // undone, Setup.pkg is not.
    struct Case {
        // More than a label: the loop looks for "disk image" and "zip" in it to choose the
        // expected calls, so renaming a case can change what is checked.
        const char* name;
        std::string software;  // the "software" element
        bool forgotten;
    } cases[] = {
        {"disk image", "<software pathType=\"0\"><path>/Users/alex/Downloads/Setup.dmg</path></software>", true},
        {"downloaded disk image", "<software pathType=\"1\"><path>https://example.com/get/Setup.dmg</path></software>",
         true},
        {"zip in the resources", "<software pathType=\"2\"><path>tools.zip</path></software>", true},
        {"package", "<software pathType=\"0\"><path>/Users/alex/Setup.pkg</path></software>", false},
        {"no path", "<software pathType=\"0\"><name>Tools</name></software>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the call log of the case before; otherwise its umount calls would be counted
        // again here.
        fs::remove(root() / "var/log/calls.jsonl");
        auto& context = ZVActionsContext::sharedContext();
        // Starts from an empty record, because the package and no-path cases leave theirs in
        // place.
        context.removeAllInstalledSoftwarePaths();
        // A real folder with a subfolder, so the zip case has to delete a whole tree and the other
        // cases can show that it is still there.
        const fs::path unpacked = fs::path(ZVExtensions::tempDirectoryPath()) / "vantrel_tmp";
        fs::create_directories(unpacked / "inner");
        context.addInstalledSoftwarePath("/Volumes/Tornvale Tools");
        context.addInstalledSoftwarePath(unpacked.string());

        ZVChangesReverter::revertChanges(
            documentWithActions("<action type=\"11\">" + c.software + "</action>"));

        const bool dmg = std::string(c.name).find("disk image") != std::string::npos;
        const bool zip = std::string(c.name).find("zip") != std::string::npos;
        // Stays empty for the zip, package and no-path cases: removing a folder runs none of the
        // filtered tools.
        std::vector<std::pair<json, bool>> expected;
        // Both recorded paths are unmounted, in the order they were recorded. The folder in the
        // temporary directory is included, since the record does not say which installer added a
        // path.
        if (dmg)
            expected = {{json({"umount", "/Volumes/Tornvale Tools"}), false}, {json({"umount", unpacked.string()}), false}};
        auto calls = changingCalls(toolCalls());
        EXPECT_EQ(calls.size(), expected.size());
        // The size check above does not stop the test, so the loop is bounded by the shorter list.
        for (size_t i = 0; i < std::min(calls.size(), expected.size()); ++i) EXPECT_EQ(calls[i].first, expected[i].first);
        EXPECT_EQ(fs::exists(unpacked), !zip);
        EXPECT_EQ(context.installedSoftwarePaths().empty(), c.forgotten);
    }
}

// Document values reach the root scripts as single words: a hostile fingerprint or SSID is one
// argument and runs nothing.
TEST_F(ZVChangesReverterTest, HostileValuesStayOneArgument) {
    // With the prompt answered the privileged scripts really run, so a value split by the shell
    // would leave its mark.
    answerAdminPrompt(kAdminPassword);
    // The quote after AB would end a single-quoted shell word and make touch a command of its own.
    // The exact argument list and the missing file show that it stays plain text.
    const std::string fingerprint = "AB'; touch \"$HOME/owned\"; echo '";
    // Covers the two forms of command substitution along with a lone quote.
    const std::string ssid = "x$(touch owned2)'`id`";
    ZVChangesReverter::revertChanges(documentWithActions(certificateAction(fingerprint) +
                                                         wifiAction("W", {ssid}, "C1")));
    auto calls = changingCalls(toolCalls());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, json({"security", "delete-certificate", "-Z", fingerprint, loginKeychainPath()}));
    EXPECT_EQ(calls[1].first, json({"profiles", "-R", "-p", "com.tornvale." + ssid}));
    EXPECT_FALSE(fs::exists(home() / "owned"));
    // The name owned2 is relative, so the file is looked for both in the home folder and in the
    // temporary directory.
    EXPECT_FALSE(fs::exists(home() / "owned2"));
    EXPECT_FALSE(fs::exists(fs::path(ZVExtensions::tempDirectoryPath()) / "owned2"));
}

// Calls removeCredentials directly. The refused inputs come first and must leave both items alone;
// the last call, with a login and an SSID, shows that the same action does delete.
TEST_F(ZVChangesReverterTest, RemoveCredentialsNeedsALoginAndSSIDs) {
    // An item whose account really is three spaces. Without it, a blank login would delete nothing
    // simply because nothing matched.
    addPasswordItem("Campus Secure", "   ");
    addPasswordItem("Campus Secure", kLogin);
    auto config = documentWithActions(wifiAction("W", {"Campus Secure"}, "C1") + wifiAction("Empty", {}, "C1"));
    auto wifi = std::dynamic_pointer_cast<ZVAddWLANAction>(config->deviceConfigurations()->actions()[0]);
    auto empty = std::dynamic_pointer_cast<ZVAddWLANAction>(config->deviceConfigurations()->actions()[1]);
    // The casts give null for another action type, and a null action is one of the ignored inputs,
    // so a wrong index would make the checks below meaningless.
    ASSERT_TRUE(wifi && empty);
    for (const std::string login : {"", "   ", " \n\t"}) ZVChangesReverter::removeCredentials(login, wifi);
    ZVChangesReverter::removeCredentials(kLogin, empty);
    ZVChangesReverter::removeCredentials(kLogin, nullptr);
    EXPECT_TRUE(hasPasswordItem("Campus Secure", "   "));
    EXPECT_TRUE(hasPasswordItem("Campus Secure", kLogin));
    ZVChangesReverter::removeCredentials(kLogin, wifi);
    EXPECT_FALSE(hasPasswordItem("Campus Secure", kLogin));
    EXPECT_TRUE(hasPasswordItem("Campus Secure", "   "));
}

// Flush: each Wi-Fi action's passwords go for its own entry's login, its entry is emptied, and
// then every entry is forgotten. Nothing is run.
TEST_F(ZVChangesReverterTest, FlushForgetsCredentialsAndTheirPasswordItems) {
    addPasswordItem("Campus Secure", kLogin);
    addPasswordItem("Lab", "lab.user");
    // Must survive: C2 belongs to lab.user, and the last Wi-Fi action refers to an entry that
    // doesn't exist. Flush doesn't fall back on the login of an earlier credentials action as
    // revert does.
    addPasswordItem("Lab", kLogin);
    setLogin("C1", kLogin);
    setLogin("C2", "lab.user");
    // No action refers to this entry, so only the final clearing of the whole context can remove
    // it.
    setLogin("C3", "unused");
    auto config = documentWithActions("<action type=\"4\"/>" + wifiAction("W", {"Campus Secure"}, "C1") +
                                      credentialsAction("C1", true) + wifiAction("L", {"Lab"}, "C2") +
                                      wifiAction("X", {"Lab"}, "MISSING"));
    ZVChangesReverter::flushCredentials(config);
    EXPECT_FALSE(hasPasswordItem("Campus Secure", kLogin));
    EXPECT_FALSE(hasPasswordItem("Lab", "lab.user"));
    EXPECT_TRUE(hasPasswordItem("Lab", kLogin));
    EXPECT_TRUE(ZVActionsContext::sharedContext().credentials().empty());
    EXPECT_TRUE(toolCalls().empty());

    // Counted from 0: the Wi-Fi power action is 0, the first Wi-Fi action 1 and the credentials
    // action 2. Without a credentials action the result is the number of actions, here 1, and a
    // null document gives 0.
    EXPECT_EQ(ZVChangesReverter::firstCredentialsActionIndex(config), 2u);
    EXPECT_EQ(ZVChangesReverter::firstCredentialsActionIndex(documentWithActions("<action type=\"4\"/>")), 1u);
    EXPECT_EQ(ZVChangesReverter::firstCredentialsActionIndex(nullptr), 0u);
}

// Revert empties the run-time context from its own thread while an operation may still write
// it; every access goes through the context's lock (the thread sanitizer run checks this).
TEST_F(ZVChangesReverterTest, RevertBesideAnOperationWritingTheContext) {
    auto config = documentWithActions(credentialsAction("C1", true) + wifiAction("W", {"Campus Secure"}, "C1"));
    // Atomic because the main thread sets it while the other one reads it.
    std::atomic<bool> done{false};
    std::thread operation([&] {
        auto& context = ZVActionsContext::sharedContext();
        // Keeps creating, changing and reading the same entry that revert empties, so the two
        // threads meet on the credentials and on the software paths.
        for (int i = 0; !done; ++i) {
            context.ensureCredentialsForUUID("C1");
            context.updateCredentialsForUUID("C1", [&](ZVCredentialsEntry& e) { e.login = "user" + std::to_string(i); });
            context.addInstalledSoftwarePath("/Volumes/V" + std::to_string(i % 3));
            (void)context.credentials();
        }
    });
    for (int i = 0; i < 5; ++i) ZVChangesReverter::revertChanges(config);
    // Must come before the join, as the loop in the other thread ends only on this flag.
    done = true;
    operation.join();
    // The writer may have added an entry after the last revert of the loop. Only a revert after
    // the join makes the empty context certain.
    ZVChangesReverter::revertChanges(config);
    EXPECT_TRUE(ZVActionsContext::sharedContext().credentials().empty());
}

}  // namespace
