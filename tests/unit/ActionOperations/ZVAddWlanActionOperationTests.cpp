/*
 * Drives the operation that adds Wi-Fi networks on systems before Lion and checks what it leaves
 * behind in the EAP profiles, their bindings, the preferred and known networks, the keychain and
 * the shared actions context. A typical test stores credentials under one fixed UUID, builds an
 * action whose profile names that UUID, runs the operation on the main loop, then reads the
 * property lists back or inspects the recorded tool calls. Credentials have to be stored before
 * the run, because the action itself carries only their UUID. Files, call records and the context
 * last through all runs of one test; some tests count on that, others clear them between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "SystemPreferenceFilesFixture.h"
#include "platform/Keychain.h"

namespace fs = std::filesystem;

namespace {

// Joins the two halves of a test: action() puts it into the profile and setCredentials() stores
// the entry under it, so the operation finds a login only when both use the same value.
constexpr const char* kCredentialsUUID = "C0FFEE00-1111-2222-3333-444455556666";

// One network for action(). Trailing members may be left out, so {"Corp"} means priority 0 and
// security type 0. The tests below expect type 0 to be written as "WPA2 Enterprise", 1 as "WPA
// Enterprise", and 7 to write no security type.
struct SSIDSpec {
    std::string name;
    int priority = 0;
    int securityType = 0;
};

}  // namespace

class ZVAddWlanActionOperationTests : public SystemPreferenceFilesFixture {
protected:
    void SetUp() override {
        SystemPreferenceFilesFixture::SetUp();
        ZVOperationFactory::resetForTesting();
    }

    // Puts all SSIDs into one profile, so they share one EAP setup and one credentials UUID.
    // Passing std::nullopt as phase2 takes the inner authentication away, while leaving the
    // argument off gives MSCHAPV2.
    static std::shared_ptr<ZVAddWLANAction> action(const std::vector<SSIDSpec>& ssids, const std::string& method = "PEAP",
                                                   std::optional<std::string> phase2 = std::string("MSCHAPV2")) {
        auto profile = std::make_shared<ZVWLANProfile>();
        profile->setName("Corp Wi-Fi");
        profile->setCredentialsUUID(std::string(kCredentialsUUID));
        auto eap = std::make_shared<ZVEAP>();
        eap->setMethod(method);
        eap->setPhase2(std::move(phase2));
        eap->setAnonymousIdentity(std::string("anonymous@corp.example"));
        profile->setEap(eap);
        for (const auto& spec : ssids) {
            auto ssid = std::make_shared<ZVSSID>();
            ssid->setName(spec.name);
            ssid->setPriority(spec.priority);
            ssid->setSecurityType(spec.securityType);
            profile->addSSID(ssid);
        }
        auto a = std::make_shared<ZVAddWLANAction>();
        // The type for which the factory makes this operation before Lion. run() creates the
        // operation directly, so only the factory test depends on it.
        a->setType(5);
        a->setWlanProfile(profile);
        return a;
    }

    // Overwrites all three fields, so a common name from an earlier call is gone when the argument
    // is left off. The entry is ensured first so that the update has one to change.
    static void setCredentials(const std::string& login, const std::string& pass,
                               std::optional<std::string> commonName = std::nullopt) {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID(kCredentialsUUID);
        context.updateCredentialsForUUID(kCredentialsUUID, [&](ZVCredentialsEntry& e) {
            e.login = login;
            e.pass = pass;
            e.commonName = commonName;
        });
    }

    // Returns null on success. The main loop has to turn here because start() may return before
    // the work is over. The wait is checked with EXPECT, since a fatal assertion cannot be used in
    // a function that returns a value; a failed wait marks the test and the error is still
    // returned.
    static ZVErrorPtr run(const std::shared_ptr<ZVAction>& a) {
        auto op = std::make_shared<ZVAddWlanActionOperation>();
        op->setAction(a);
        op->start();
        EXPECT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
        return op->error();
    }

    // The names of the preferred networks, in order.
    std::vector<std::string> preferredNames() const {
        std::vector<std::string> names;
        // An entry without a name shows up as "?" and so fails the comparison instead of dropping
        // out of it.
        for (const auto& entry : preferredNetworks(readPlist(preferencesFile())).items())
            names.push_back(entry.stringForKey("SSID_STR").value_or("?"));
        return names;
    }
    // Reads the file anew on each call; the result is a snapshot that a later run does not update.
    std::vector<ZVPropertyList> profilesWritten() const {
        return readPlist(eapProfilesFile()).valueForKey("Profiles").items();
    }
    // Keeps the order of the calls. The record grows over all runs of a test, so an index counts
    // from the start of the record, not from the last run.
    std::vector<nlohmann::json> callsOf(const std::string& tool) const {
        std::vector<nlohmann::json> calls;
        for (const auto& call : toolCalls())
            if (call["tool"] == tool) calls.push_back(call);
        return calls;
    }
};

// The parameter is the minor system version, so the test below runs once as 10.5.8 and once as
// 10.6.8.
class ZVAddWlanActionOperationVersionTests : public ZVAddWlanActionOperationTests,
                                             public ::testing::WithParamInterface<int> {};

// Two runs make three additions over two SSIDs: Corp and Legacy, then Corp again. Places that
// replace an entry must end with two, places that append must end with three, and the checks below
// tell the two kinds apart.
TEST_P(ZVAddWlanActionOperationVersionTests, AddsAndReAddsNetworksInTheFourFiles) {
    setOSVersion(10, GetParam(), 8);
    setCredentials("jdoe", "s3cret pass");

    ASSERT_EQ(run(action({{"Corp", 10, 0}, {"Legacy", 5, 1}})), nullptr);
    ASSERT_EQ(run(action({{"Corp", 10, 0}})), nullptr);
    EXPECT_EQ(wlanConfigFlag.load(), 1);
    // Three additions but one prompt: a granted authorization is kept from the first run to the
    // second, whereas a refused one is asked for again with the next SSID.
    EXPECT_EQ(adminPromptCount(), 1);

    // EAP profiles: one per SSID, the re-added one replaced.
    std::vector<ZVPropertyList> profiles = profilesWritten();
    ASSERT_EQ(profiles.size(), 2u);
    std::map<std::string, ZVPropertyList> byName;
    // Looked up by name, so the test does not depend on the order of profiles in the file. Two
    // profiles called "WPA: Corp" would collapse into one key here and make the check for Legacy
    // fail.
    for (const auto& p : profiles) byName[p.stringForKey("UserDefinedName").value_or("?")] = p;
    ASSERT_EQ(byName.count("WPA: Corp"), 1u);
    ASSERT_EQ(byName.count("WPA: Legacy"), 1u);
    const ZVPropertyList& corp = byName["WPA: Corp"];
    EXPECT_EQ(corp.keys(), (std::vector<std::string>{"ConnectByDefault", "EAPClientConfiguration", "UniqueIdentifier",
                                                     "UserDefinedName"}));
    EXPECT_EQ(corp.valueForKey("ConnectByDefault"), ZVPropertyList::boolean(true));
    ZVPropertyList configuration = corp.valueForKey("EAPClientConfiguration");
    // Collected into a set so that order does not count. The comparison is still exact: an extra
    // key fails it as much as an absent one.
    std::set<std::string> keys;
    for (const auto& k : configuration.keys()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"AcceptEAPTypes", "Description", "EAPFASTProvisionPAC", "EAPFASTUsePAC",
                                           "OuterIdentity", "TLSVerifyServerCertificate", "TTLSInnerAuthentication",
                                           "UserName", "UserPasswordKeychainItemID"}));
    // 25 is the EAP type number of PEAP, the default method of action(). The TLS test expects 13
    // in the same place.
    EXPECT_EQ(configuration.valueForKey("AcceptEAPTypes"), ZVPropertyList::array({ZVPropertyList::integer(25)}));
    EXPECT_EQ(configuration.stringForKey("Description"), "Corp Wi-Fi");
    EXPECT_EQ(configuration.valueForKey("EAPFASTProvisionPAC"), ZVPropertyList::boolean(true));
    EXPECT_EQ(configuration.valueForKey("EAPFASTUsePAC"), ZVPropertyList::boolean(true));
    EXPECT_EQ(configuration.valueForKey("TLSVerifyServerCertificate"), ZVPropertyList::boolean(true));
    EXPECT_EQ(configuration.stringForKey("OuterIdentity"), "anonymous@corp.example");
    // The profile spells it "MSCHAPV2" but the file needs "MSCHAPv2", so the operation translates
    // the name rather than copying it.
    EXPECT_EQ(configuration.stringForKey("TTLSInnerAuthentication"), "MSCHAPv2");
    EXPECT_EQ(configuration.stringForKey("UserName"), "jdoe");
    std::string corpId = corp.stringForKey("UniqueIdentifier").value_or("");
    std::string passwordItem = configuration.stringForKey("UserPasswordKeychainItemID").value_or("");
    EXPECT_NE(corpId, byName["WPA: Legacy"].stringForKey("UniqueIdentifier"));
    // The profile and its password item have identifiers of their own. The second one is the
    // service name under which the keychain is searched further down.
    EXPECT_NE(corpId, passwordItem);

    // Bindings under the lower-case MAC: one per SSID, the re-added one bound to its new profile.
    ZVPropertyList bindings = readPlist(eapBindingsFile());
    EXPECT_EQ(bindings.keys(), (std::vector<std::string>{kMacLower}));
    std::map<std::string, std::string> bound;
    for (const auto& b : bindings.valueForKey(kMacLower).items()) {
        EXPECT_EQ(b.stringForKey("Hardware Address"), kMacLower);
        // Exactly the three keys read in this loop.
        EXPECT_EQ(b.keys().size(), 3u);
        bound[b.stringForKey("Wireless Network").value_or("?")] = b.stringForKey("UniqueIdentifier").value_or("");
    }
    EXPECT_EQ(bound.size(), 2u);
    // The binding has to carry the identifier of the profile still in the file; the one from the
    // first run was replaced, and its identifier would lead nowhere.
    EXPECT_EQ(bound["Corp"], corpId);

    // Preferred networks: by priority, the re-added one once; the rest of the preferences stay.
    EXPECT_EQ(preferredNames(), (std::vector<std::string>{"Corp", "Legacy"}));
    ZVPropertyList preferences = readPlist(preferencesFile());
    // Corp has priority 10 and Legacy 5, so index 0 is Corp with security type 0 and index 1 is
    // Legacy with type 1.
    ZVPropertyList first = preferredNetworks(preferences).items()[0];
    EXPECT_EQ(first.stringForKey("SecurityType"), "WPA2 Enterprise");
    // SSID_STR, SecurityType and Unique Network ID; the test of optional keys shows the same entry
    // without its SecurityType.
    EXPECT_EQ(first.keys().size(), 3u);
    EXPECT_TRUE(first.stringForKey("Unique Network ID"));
    EXPECT_EQ(preferredNetworks(preferences).items()[1].stringForKey("SecurityType"), "WPA Enterprise");
    EXPECT_EQ(preferences.stringForKey("Model"), "MacBookPro5,5");
    ZVPropertyList set = preferences.valueForKey("Sets").valueForKey(kSetId);
    EXPECT_EQ(set.stringForKey("UserDefinedName"), "Automatic");
    EXPECT_EQ(set.valueForKey("Network").valueForKey("Interface").valueForKey("en0").valueForKey("AirPort").valueForKey(
                  "PowerEnabled"),
              ZVPropertyList::boolean(true));

    // Known networks: one per addition; the older entry of the re-added SSID stays.
    ZVPropertyList known = readPlist(airportFile()).valueForKey("KnownNetworks");
    // A multiset, because Corp is expected twice and a plain set would hide the second entry.
    std::multiset<std::string> knownNames;
    for (const auto& key : known.keys()) {
        ZVPropertyList entry = known.valueForKey(key);
        knownNames.insert(entry.stringForKey("SSID_STR").value_or("?"));
        EXPECT_EQ(entry.valueForKey("Remembered channels"), ZVPropertyList::array());
        // Fatal, since the next line goes down to the raw libplist node of this value. The type
        // matters as well: a time written as a string would not be a PLIST_DATE.
        ASSERT_FALSE(entry.valueForKey("_timeStamp").isNil());
        EXPECT_EQ(plist_get_node_type(entry.valueForKey("_timeStamp").node()), PLIST_DATE);
    }
    EXPECT_EQ(knownNames, (std::multiset<std::string>{"Corp", "Corp", "Legacy"}));

    // The password item per addition, under the profile's service; the password never logged.
    auto keychain = platform::Keychain::login();
    platform::KeychainGenericPasswordRef item;
    // Has to stop the test on failure, as the lines below dereference the item.
    ASSERT_EQ(keychain->findGenericPassword(passwordItem, std::string("jdoe"), &item), 0);
    EXPECT_EQ(item->label, "Enterprise Password (Corp)");
    EXPECT_EQ(item->description, "Enterprise Password (Corp)");
    std::string secret;
    keychain->genericPasswordSecret(*item, &secret);
    EXPECT_EQ(secret, "s3cret pass");
    std::vector<nlohmann::json> security = callsOf("security");
    // One call per addition. Index 2 is therefore Corp from the second run, the only one of the
    // three that belongs to passwordItem.
    ASSERT_EQ(security.size(), 3u);
    EXPECT_EQ(security[2]["argv"],
              nlohmann::json::array({"security", "add-generic-password", "-a", "jdoe", "-l", "Enterprise Password (Corp)",
                                     "-D", "Enterprise Password (Corp)", "-s", passwordItem, "-p", "<redacted>", "-T",
                                     "group://Airport", "-T", "/System/Library/CoreServices/SystemUIServer.app", "-T",
                                     "/Applications/System Preferences.app", "-T",
                                     "/System/Library/SystemConfiguration/EAPOLController.bundle/Resources/eapolclient",
                                     "-U"}));
    for (const auto& line : logLines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    // Both runs' networks are valid for the connect operation.
    auto valid = ZVActionsContext::sharedContext().validSsids();
    ASSERT_TRUE(valid);
    std::vector<std::string> validNames;
    for (const auto& s : *valid) validNames.push_back(s->name().value_or("?"));
    // The list grows with each run and is not made unique: Corp and Legacy come from the first
    // run, the last Corp from the second.
    EXPECT_EQ(validNames, (std::vector<std::string>{"Corp", "Legacy", "Corp"}));
}

INSTANTIATE_TEST_SUITE_P(BeforeLion, ZVAddWlanActionOperationVersionTests, ::testing::Values(5, 6));

// A higher number goes nearer the front. Seven (7) must land between Ten (10) and Five (5), which
// an operation that only sorted its own SSIDs and appended them would miss.
TEST_F(ZVAddWlanActionOperationTests, PlacesNetworksByPriorityAcrossActions) {
    setCredentials("jdoe", "pw");
    ASSERT_EQ(run(action({{"Ten", 10}, {"Five", 5}})), nullptr);
    ASSERT_EQ(run(action({{"Seven", 7}})), nullptr);
    EXPECT_EQ(preferredNames(), (std::vector<std::string>{"Ten", "Seven", "Five"}));
    // Top (99) goes before all others, while AlsoFive ties with Five and goes behind it: at equal
    // priority the network added earlier stays ahead.
    ASSERT_EQ(run(action({{"AlsoFive", 5}, {"Top", 99}})), nullptr);
    EXPECT_EQ(preferredNames(), (std::vector<std::string>{"Top", "Ten", "Seven", "Five", "AlsoFive"}));
}

// With TLS the common name picks a certificate identity, so the single security call must be the
// identity preference; a second one would mean that a password item was written as well. The
// lower-case "tls" is accepted like the upper-case "PEAP" elsewhere.
TEST_F(ZVAddWlanActionOperationTests, TLSSetsTheIdentityPreferenceAndWritesNoPasswordItem) {
    setCredentials("jdoe", "", "jdoe.corp.example");
    ASSERT_EQ(run(action({{"Corp"}}, "tls", std::string("PAP"))), nullptr);

    std::vector<nlohmann::json> security = callsOf("security");
    ASSERT_EQ(security.size(), 1u);
    EXPECT_EQ(security[0]["argv"], nlohmann::json::array({"security", "set-identity-preference", "-c", "jdoe.corp.example",
                                                          "-s", "com.apple.network.eap.user.identity.wlan.ssid.Corp"}));
    ZVPropertyList configuration = profilesWritten().at(0).valueForKey("EAPClientConfiguration");
    EXPECT_EQ(configuration.valueForKey("AcceptEAPTypes"), ZVPropertyList::array({ZVPropertyList::integer(13)}));
    // The inner authentication is written even though the method is TLS, and "PAP" keeps its
    // spelling.
    EXPECT_EQ(configuration.stringForKey("TTLSInnerAuthentication"), "PAP");
}

TEST_F(ZVAddWlanActionOperationTests, TLSWithoutACommonNameSetsNoIdentityPreference) {
    // An empty name would match any identity, another organization's certificate among them.
    for (std::optional<std::string> commonName : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Drops the credentials and the valid SSIDs of the first pass. The files stay, so the
        // second pass adds Corp over an existing entry.
        ZVActionsContext::sharedContext().resetForTesting();
        setCredentials("jdoe", "", commonName);
        ASSERT_EQ(run(action({{"Corp"}}, "tls")), nullptr);
        EXPECT_EQ(callsOf("security").size(), 0u) << "common name " << (commonName ? "empty" : "absent");
        // Still one after the second pass, because the same SSID replaces its profile. The network
        // is added all the same; only the identity preference is left out.
        EXPECT_EQ(profilesWritten().size(), 1u);
    }
}

// Each input takes away one key: the empty login UserName, "md5" AcceptEAPTypes, the null phase2
// TTLSInnerAuthentication, the null profile name Description and the empty anonymous identity
// OuterIdentity. Security type 7 does the same to SecurityType in the preferred network. The
// password "pw" is present, so its keychain item identifier remains.
TEST_F(ZVAddWlanActionOperationTests, OptionalKeysAreLeftOutWhenTheirValuesAreMissing) {
    setCredentials("", "pw");
    auto a = action({{"Open", 1, 7}}, "md5", std::nullopt);
    a->wlanProfile()->setName(std::nullopt);
    a->wlanProfile()->eap()->setAnonymousIdentity(std::string());
    ASSERT_EQ(run(a), nullptr);

    ZVPropertyList configuration = profilesWritten().at(0).valueForKey("EAPClientConfiguration");
    EXPECT_EQ(configuration.keys(), (std::vector<std::string>{"EAPFASTProvisionPAC", "EAPFASTUsePAC",
                                                              "TLSVerifyServerCertificate", "UserPasswordKeychainItemID"}));
    EXPECT_EQ(preferredNetworks(readPlist(preferencesFile())).items().at(0).keys(),
              (std::vector<std::string>{"SSID_STR", "Unique Network ID"}));
}

TEST_F(ZVAddWlanActionOperationTests, WithoutCredentialsNothingChanges) {
    struct Case {
        int minor;
        // True makes an entry that is never filled in. It has to count as no credentials, just
        // like an absent one.
        bool emptyEntry;
        // The code depends on the system version, 14 on 10.6 and 29 on 10.7, while domain and
        // message stay the same.
        long code;
    };
    for (const Case& c : {Case{6, false, 14}, Case{6, true, 14}, Case{7, false, 29}}) {
        // Without the reset, the empty entry of the second case would still be there in the third,
        // which is meant to have none.
        ZVActionsContext::sharedContext().resetForTesting();
        setOSVersion(10, c.minor, 0);
        if (c.emptyEntry) ZVActionsContext::sharedContext().ensureCredentialsForUUID(kCredentialsUUID);
        ZVErrorPtr error = run(action({{"Corp"}}));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVAddWLANProfileErrorDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->info("message"), "no credentials");
    }
    // Checked once after the loop, which covers all three cases, since neither the call record nor
    // the files are cleared between them.
    EXPECT_TRUE(toolCalls().empty());
    EXPECT_FALSE(fs::exists(eapProfilesFile()));
    EXPECT_EQ(readPlist(preferencesFile()), seededPreferences());
}

TEST_F(ZVAddWlanActionOperationTests, ARefusedAuthorizationWritesNoNetwork) {
    // Makes the prompt end without an authorization; it has to be set before the run that asks.
    answerAdminPrompt(std::nullopt);
    setCredentials("jdoe", "pw");
    // Two SSIDs, to show that a refusal for the first does not keep the second from being tried.
    // That gives the two prompts counted below.
    ZVErrorPtr error = run(action({{"Corp"}, {"Guest"}}));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 2306);
    EXPECT_EQ(wlanConfigFlag.load(), 0);
    EXPECT_EQ(adminPromptCount(), 2) << "each SSID asks again after a refusal";
    EXPECT_FALSE(fs::exists(eapProfilesFile()));
    EXPECT_EQ(readPlist(preferencesFile()), seededPreferences());
    EXPECT_FALSE(ZVActionsContext::sharedContext().validSsids());
    EXPECT_TRUE(logContains("Helper apply changes failed"));
}

TEST_F(ZVAddWlanActionOperationTests, AFailedWriteBackIsNoSuccess) {
    // With this folder gone the write back fails although credentials and authorization are in
    // order. The error then has the domain of script execution, not the one used for absent
    // credentials.
    fs::remove_all(home() / "Library/Preferences/ByHost");
    setCredentials("jdoe", "pw");
    ZVErrorPtr error = run(action({{"Corp"}}));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    EXPECT_EQ(wlanConfigFlag.load(), 0);
    EXPECT_FALSE(ZVActionsContext::sharedContext().validSsids());
}

// The preferred networks sit below "Sets" in the preferences. When that level is absent the
// operation logs it, skips this one file and still counts as a success.
TEST_F(ZVAddWlanActionOperationTests, AMissingLevelOfThePreferencesLeavesThemButWritesTheRest) {
    ZVPropertyList preferences = seededPreferences();
    preferences.removeValueForKey("Sets");
    writePlist(preferencesFile(), preferences, true);
    setCredentials("jdoe", "pw");
    ASSERT_EQ(run(action({{"Corp"}})), nullptr);
    EXPECT_TRUE(logContains("NO SETS in preferences"));
    // Compared with the shortened copy and not with the seed, so the test also fails if the
    // operation created "Sets" anew.
    EXPECT_EQ(readPlist(preferencesFile()), preferences);
    EXPECT_EQ(profilesWritten().size(), 1u);
    EXPECT_EQ(readPlist(airportFile()).valueForKey("KnownNetworks").keys().size(), 1u);
}

// Each name holds quotes, substitutions, separators or a line break that a shell would act on, and
// serves as SSID and login alike; the password carries such text too. A name that was run instead
// of passed on would show as a marker file or as a second tool call.
TEST_F(ZVAddWlanActionOperationTests, HostileNamesStayDataAndRunNoCommand) {
    const std::string marker = (root() / "injected").string();
    const std::vector<std::string> names = {
        "it's",
        "a\"b",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "x'; id -un; echo '",
        "line\nbreak; id -u",
        "; security delete-keychain",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Starts a new call record, so that calls[0] belongs to this name and the count of one
        // holds in each pass.
        fs::remove(root() / "var/log/calls.jsonl");
        setCredentials(name, "p'w$(id)`id`");
        ASSERT_EQ(run(action({{name, 1}})), nullptr);

        std::vector<nlohmann::json> calls = toolCalls();
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0]["argv"][1], "add-generic-password");
        // Index 3 is the value after "-a" and index 5 the one after "-l", in the argument order
        // spelled out in full in the version test.
        EXPECT_EQ(calls[0]["argv"][3], name);
        EXPECT_EQ(calls[0]["argv"][5], "Enterprise Password (" + name + ")");
        EXPECT_EQ(calls.size(), 1u) << "no other command ran";
        EXPECT_FALSE(fs::exists(marker));

        bool found = false;
        // Searched rather than compared as a whole, because the bindings and preferred networks of
        // earlier names are still in the files.
        for (const auto& b : readPlist(eapBindingsFile()).valueForKey(kMacLower).items())
            found = found || b.stringForKey("Wireless Network") == name;
        EXPECT_TRUE(found);
        std::vector<std::string> preferred = preferredNames();
        EXPECT_NE(std::find(preferred.begin(), preferred.end(), name), preferred.end());
    }
}

TEST_F(ZVAddWlanActionOperationTests, TheFactoryMakesItForType5BeforeLion) {
    for (int minor : {5, 6}) {
        // Makes the factory start afresh for the version set next, and the same is done before the
        // switch to 10.7.
        ZVOperationFactory::resetForTesting();
        setOSVersion(10, minor, 0);
        auto op = std::dynamic_pointer_cast<ZVAddWlanActionOperation>(
            ZVOperationFactory::operationWithAction(action({{"Corp"}}), nullptr));
        ASSERT_NE(op, nullptr) << minor;
        EXPECT_EQ(op->progress(), 1.0);
    }
    ZVOperationFactory::resetForTesting();
    setOSVersion(10, 7, 0);
    // The cast gives null for another class as well as for no operation at all, so this rules out
    // just this class from 10.7 on.
    EXPECT_EQ(std::dynamic_pointer_cast<ZVAddWlanActionOperation>(
                  ZVOperationFactory::operationWithAction(action({{"Corp"}}), nullptr)),
              nullptr);
}
