/*
 * Runs the operation that joins a Wi-Fi network from 10.7 on against a simulated Mac, whose
 * networks, failures and reachability are set by editing a JSON description. A test adds Wi-Fi
 * actions, credentials and fall-back networks to the fixture; run() gathers them into one
 * configuration document, hands it to a new operation and waits for its end on a virtual clock.
 * The outcome is read from the operation's error, the shared actions context, the log and the
 * recorded CoreWLAN and security calls. Records, machine state and context outlive a run, so a
 * test with several cases clears what the next case must not see.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "ActionOperations/LionOperations/ZVConnectActionOperationLion.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "KeychainTestIdentities.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVHandOverValues.h"
#include "OperationRunSupport.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVKeychainUtils.h"
#include "VirtualClock.h"
#include "platform/Keychain.h"

using nlohmann::json;
using Argv = std::vector<json>;

namespace {

// These serve only as keys between a profile and its credentials. The kind of credentials comes
// from the type given to addWlan(), and the first test uses kPskUUID for all kinds.
constexpr const char* kPskUUID = "11111111-1111-1111-1111-111111111111";
constexpr const char* kUserUUID = "22222222-2222-2222-2222-222222222222";
constexpr const char* kTlsUUID = "33333333-3333-3333-3333-333333333333";

// The guest networks differ in the address they hand out, and that address decides whether a join
// passes the address check.
json openNetwork(const std::string& ssid, const std::string& bssid, const json& address) {
    return {{"ssid", ssid}, {"bssid", bssid}, {"security", "open"}, {"dhcp", {{"after", 2}, {"address", address}}}};
}

}  // namespace

// A Mac from 10.7 with a Wi-Fi world of a personal, an enterprise and three open guest networks,
// and a document whose add-Wi-Fi actions configure "Corp PSK" (priority 5) and "Corp Staff" (10).
class ZVConnectActionOperationLionTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // Below 10.12, so by default the operation does not wait for the system's own join. Tests
        // of that wait set a later version themselves.
        setOSVersion(10, 11, 6);
        ZVActionsContext::sharedContext().resetForTesting();
        // A handed-over key is static state; it is cleared here and again in TearDown() so that it
        // cannot stand in for a password in another test.
        ZVHandOverValues::setConfiguredPSK(std::nullopt);
        editMachine([](json& m) {
            m["wifi"]["power"] = true;
            // The order counts, because tests edit entries by index: 0 is "Corp PSK", 1 is "Corp
            // Staff" and 2 is "Guest A".
            m["wifi"]["networks"] = json::array({
                {{"ssid", "Corp PSK"}, {"bssid", "00:1c:b3:00:00:01"}, {"security", "wpa2-personal"},
                 {"accepts", {{"psk", "right key"}}}},
                {{"ssid", "Corp Staff"}, {"bssid", "00:1c:b3:00:00:02"}, {"security", "wpa2-enterprise"},
                 {"accepts", {{"users", json::array({{{"user", "jdoe"}, {"password", "s3cret"}}})},
                              {"anyIdentity", true}}}},
                openNetwork("Guest A", "00:1c:b3:00:00:0a", "169.254.3.4"),
                openNetwork("Guest B", "00:1c:b3:00:00:0b", "127.0.0.1"),
                openNetwork("Guest C", "00:1c:b3:00:00:0c", "10.169.254.7"),
            });
            m["wifi"]["dhcp"] = {{"after", 2}, {"address", "10.0.42.17"}};
        });
        credentials_ = std::make_shared<ZVCredentialsAction>();
        credentials_->setType(23);
        connect_ = std::make_shared<ZVConnectAction>();
        // The type for which the factory makes this operation, checked near the end of the file.
        connect_->setType(12);

        // The status texts; the authenticating one carries more than its one placeholder.
        std::filesystem::path resources = root() / "Resources";
        std::filesystem::create_directories(resources / "en.lproj");
        std::ofstream(resources / "en.lproj" / "Localizable.strings")
            << "\"ConnectingMessage\" = \"Looking for the network\";\n"
               "\"AuthenticatingMessageFormat\" = \"Signing in to %@ (100%% %s %d)\";\n"
               "\"ObtainingIpAddressMessage\" = \"Getting an address\";\n";
        ZVBundleStrings::setResourcesDirectoryOverride(resources);
    }
    void TearDown() override {
        ZVBundleStrings::setResourcesDirectoryOverride(std::nullopt);
        ZVActionsContext::sharedContext().resetForTesting();
        ZVHandOverValues::setConfiguredPSK(std::nullopt);
        SimMacFixture::TearDown();
    }

    // An add-Wi-Fi action for the SSIDs with their priorities, its credentials of `type` under `uuid`.
    std::shared_ptr<ZVAddWLANAction> addWlan(const std::vector<std::pair<std::string, int>>& ssids,
                                             const std::string& method, const std::string& uuid, uint64_t type) {
        auto profile = std::make_shared<ZVWLANProfile>();
        profile->setCredentialsUUID(uuid);
        auto eap = std::make_shared<ZVEAP>();
        eap->setMethod(method);
        profile->setEap(eap);
        for (const auto& [name, priority] : ssids) {
            auto ssid = std::make_shared<ZVSSID>();
            ssid->setName(name);
            ssid->setPriority(priority);
            profile->addSSID(ssid);
        }
        auto action = std::make_shared<ZVAddWLANAction>();
        action->setType(5);
        action->setWlanProfile(profile);
        // The document holds only the UUID and type of the credentials. Login, password and
        // identity live in the context entry that setEntry() fills, and the UUID ties the two
        // together.
        auto credentials = std::make_shared<ZVCredentials>();
        credentials->setUuid(uuid);
        credentials->setType(type);
        credentials_->addCredentials(credentials);
        // Kept in call order, which is the order in which run() puts the actions into the
        // document.
        wlanActions_.push_back(action);
        return action;
    }
    // Replaces login, password and identity together, so an identity from an earlier call is gone
    // when the argument is left off. Tests use std::nullopt for an absent value and "" for an
    // empty one, which are separate cases.
    void setEntry(const std::string& uuid, std::optional<std::string> login, std::optional<std::string> pass,
                  platform::KeychainIdentityRef identity = nullptr) {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID(uuid);
        context.updateCredentialsForUUID(uuid, [&](ZVCredentialsEntry& e) {
            e.login = login;
            e.pass = pass;
            e.identity = identity;
        });
    }
    // Each call makes one remediation action, so two calls give two groups of fall-back networks.
    // A name may be absent or empty, to test that it is skipped.
    void addFallBacks(const std::vector<std::optional<std::string>>& names) {
        auto remediation = std::make_shared<ZVRemediationAction>();
        for (const auto& name : names) {
            auto ssid = std::make_shared<ZVRemediationActionSSID>();
            ssid->setSsid(name);
            remediation->addSSID(ssid);
        }
        connect_->addRemediationAction(remediation);
    }

    // Runs the operation to its end; with `cancelWhen`, cancels it at the first sleep of its work
    // at which that holds (the window closed or the run started over at that point).
    std::shared_ptr<ZVConnectActionOperationLion> run(std::function<bool()> cancelWhen = nullptr) {
        auto configuration = std::make_shared<ZVConfiguration>();
        for (const auto& a : wlanActions_) configuration->addAction(a);
        configuration->addAction(credentials_);
        configuration->addAction(connect_);
        auto document = std::make_shared<ZVCloudConfig>();
        document->setDeviceConfigurations(configuration);
        auto op = std::make_shared<ZVConnectActionOperationLion>();
        op->setAction(connect_);
        op->setCloudConfig(document);
        if (cancelWhen)
            clock_.clock().setSleepHook([op, cancelWhen] {
                // The order of the two conditions matters: once the operation is cancelled the
                // predicate is not asked again, so a predicate that records state keeps what it
                // saw at the moment of cancellation.
                if (!op->isCancelled() && cancelWhen()) op->cancel();
            });
        EXPECT_TRUE(runOperationToEnd(op));
        // The hook holds a shared pointer to the operation and whatever the test's predicate
        // captured by reference, so it must not stay behind after this run.
        clock_.clock().setSleepHook(nullptr);
        EXPECT_TRUE(op->isFinished());
        return op;
    }

    // The CoreWLAN calls of one kind ("scanForNetworksWithName", "associate", ...), argv after the kind.
    std::vector<Argv> wifiCalls(const std::string& kind) const {
        std::vector<Argv> calls;
        for (const auto& c : toolCalls())
            if (c["tool"] == "CoreWLAN" && c["argv"][1] == kind)
                calls.push_back(Argv(c["argv"].begin() + 2, c["argv"].end()));
        return calls;
    }
    static std::optional<std::string> connectedSSID() { return ZVActionsContext::sharedContext().connectedSSID(); }

    // Waits pass on this clock instead of in real time. It also lets a test act at a sleep and
    // measure how long the operation slept.
    ScopedVirtualClock clock_;
    std::shared_ptr<ZVCredentialsAction> credentials_;
    std::shared_ptr<ZVConnectAction> connect_;
    std::vector<std::shared_ptr<ZVAddWLANAction>> wlanActions_;
};

// Each case pairs a credentials type with the kind of association expected from it: 3 with a key,
// 1 with user name and password, 2 with an identity.
TEST_F(ZVConnectActionOperationLionTests, AssociatesByTheKindOfCredentials) {
    struct Case {
        const char* name;
        uint64_t type;
        const char* method;
        std::optional<std::string> pass;
        // Used when the entry has no password; the key then has to come from ZVHandOverValues
        // instead of the context.
        std::optional<std::string> handedOverPSK;
        const char* ssid;
        const char* kind;
    } cases[] = {
        {"pre-shared key", 3, "peap", std::string("right key"), std::nullopt, "Corp PSK", "key"},
        {"handed-over key", 3, "peap", std::nullopt, std::string("right key"), "Corp PSK", "key"},
        {"user name and password", 1, "PEAP", std::string("s3cret"), std::nullopt, "Corp Staff", "username+password"},
        {"identity", 2, "TLS", std::nullopt, std::nullopt, "Corp Staff", "identity"},
    };
    auto authority = pki::TestAuthority::make("Corp CA");
    auto [key, certificate] = authority.issueSigner("jdoe", 1);
    // Stays in the keychain through all cases but is put into the entry only for the identity
    // case, so its mere presence must not change how the others associate.
    auto identity = addTestIdentity(platform::Keychain::login(), key, certificate, "jdoe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything the previous case left has to go, from its action and credentials to the call
        // record, the connection and the context; otherwise the exact call lists below would mix
        // two cases.
        wlanActions_.clear();
        credentials_ = std::make_shared<ZVCredentialsAction>();
        credentials_->setType(23);
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        editMachine([](json& m) { m["wifi"].erase("state"); });
        ZVActionsContext::sharedContext().resetForTesting();
        ZVHandOverValues::setConfiguredPSK(c.handedOverPSK);

        addWlan({{c.ssid, 1}}, c.method, kPskUUID, c.type);
        setEntry(kPskUUID, std::string("jdoe"), c.pass, std::string(c.kind) == "identity" ? identity : nullptr);
        auto op = run();
        EXPECT_EQ(op->error(), nullptr);
        EXPECT_EQ(connectedSSID(), c.ssid);
        // Exactly one association: the right kind is chosen at once, not found by trying one after
        // another.
        EXPECT_EQ(wifiCalls("associate"), (std::vector<Argv>{{c.ssid, c.kind}}));
        // One disassociation belongs to the run even though the Mac starts out on no network.
        EXPECT_EQ(wifiCalls("disassociate").size(), 1u);
    }
    EXPECT_TRUE(logContains("Device Connected to Internet"));
}

// Neither name exists in the simulated world, so no scan succeeds and all passes run. With two
// SSIDs, 10.8 gives 2 * 2 = 4 scans and 10.9 gives 12 * 2 = 24.
TEST_F(ZVConnectActionOperationLionTests, ScanPassesByVersionInPriorityOrder) {
    addWlan({{"Hidden Five", 5}}, "peap", kUserUUID, 1);
    addWlan({{"Hidden Ten", 10}}, "peap", kTlsUUID, 1);
    for (auto [minor, passes] : {std::pair{8, 2}, std::pair{9, 12}}) {
        SCOPED_TRACE(minor);
        setOSVersion(10, minor, 5);
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        auto op = run();
        ASSERT_NE(op->error(), nullptr);
        EXPECT_EQ(op->error()->domain, "add_wlan_lion+");
        EXPECT_EQ(op->error()->code, 1203);
        EXPECT_EQ(op->error()->userInfo.at("message"), "No network found");
        std::vector<Argv> scans = wifiCalls("scanForNetworksWithName");
        ASSERT_EQ(scans.size(), static_cast<size_t>(2 * passes));
        // Even positions are "Hidden Ten", although it was added second: priority 10 goes before 5
        // within each pass, and both SSIDs are scanned before the next pass begins.
        for (size_t i = 0; i < scans.size(); ++i) EXPECT_EQ(scans[i][0], i % 2 ? "Hidden Five" : "Hidden Ten") << i;
    }
    EXPECT_TRUE(logContains("No networks found for SSID: Hidden Ten"));
}

TEST_F(ZVConnectActionOperationLionTests, AScanErrorIsLoggedAndTheNextPassFindsTheNetwork) {
    // Only the first scan fails. The error must not end the search, so the second pass finds the
    // network and the total is two scans.
    editMachine([](json& m) { m["wifi"]["failures"]["scan"] = {{"onScan", 1}, {"code", -3905}}; });
    addWlan({{"Corp PSK", 1}}, "peap", kPskUUID, 3);
    setEntry(kPskUUID, std::nullopt, std::string("right key"));
    auto op = run();
    EXPECT_EQ(op->error(), nullptr);
    EXPECT_EQ(wifiCalls("scanForNetworksWithName").size(), 2u);
    EXPECT_TRUE(logContains("Scan errora:"));
    EXPECT_EQ(connectedSSID(), "Corp PSK");
}

TEST_F(ZVConnectActionOperationLionTests, FromSierraAnAutomaticJoinToACandidateNeedsNoScan) {
    setOSVersion(10, 12, 6);
    // Puts the Mac on the configured network before the run, as if the system had joined it by
    // itself. No context entry is set, since nothing has to be associated.
    editMachine([](json& m) { m["wifi"]["current"] = {{"ssid", "Corp Staff"}, {"bssid", "00:1c:b3:00:00:02"}}; });
    addWlan({{"Corp Staff", 1}}, "peap", kUserUUID, 1);
    auto op = run();
    EXPECT_EQ(op->error(), nullptr);
    EXPECT_EQ(connectedSSID(), "Corp Staff");
    EXPECT_TRUE(wifiCalls("scanForNetworksWithName").empty());
    EXPECT_TRUE(wifiCalls("associate").empty());
    EXPECT_TRUE(logContains("Connected automatically to network: Corp Staff"));
}

TEST_F(ZVConnectActionOperationLionTests, FromSierraAJoinToAnotherNetworkIsLeftAndTheScanRuns) {
    setOSVersion(10, 14, 6);
    editMachine([](json& m) {
        // "Guest C" is not among the configured networks, so being connected is not enough: the
        // operation leaves it once, then scans for and joins "Corp PSK".
        m["wifi"]["current"] = {{"ssid", "Guest C"}, {"bssid", "00:1c:b3:00:00:0c"}};
    });
    addWlan({{"Corp PSK", 1}}, "peap", kPskUUID, 3);
    setEntry(kPskUUID, std::nullopt, std::string("right key"));
    auto op = run();
    EXPECT_EQ(op->error(), nullptr);
    EXPECT_EQ(wifiCalls("disassociate").size(), 1u);
    EXPECT_EQ(wifiCalls("associate"), (std::vector<Argv>{{"Corp PSK", "key"}}));
    EXPECT_EQ(connectedSSID(), "Corp PSK");
}

TEST_F(ZVConnectActionOperationLionTests, FromSierraANetworkNotFoundAfterTheWaitIsNoNetworkFound) {
    setOSVersion(10, 12, 6);
    addWlan({{"Nowhere", 1}}, "peap", kUserUUID, 1);
    auto op = run();
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->userInfo.at("message"), "No network found");
    // The rounds count from N0, so N19 without N20 means twenty rounds of waiting before the
    // operation gives up on the system's own join.
    EXPECT_TRUE(logContains("Waiting automatic connection: N19"));
    EXPECT_FALSE(logContains("Waiting automatic connection: N20"));
}

TEST_F(ZVConnectActionOperationLionTests, TheIdentityPreferenceIsRemovedFromSierraExceptOnHighSierra) {
    auto authority = pki::TestAuthority::make("Corp CA");
    auto [key, certificate] = authority.issueSigner("jdoe", 1);
    auto identity = addTestIdentity(platform::Keychain::login(), key, certificate, "jdoe");
    addWlan({{"Corp Staff", 1}}, "tls", kTlsUUID, 2);
    setEntry(kTlsUUID, std::nullopt, std::nullopt, identity);
    // Not a simple "from 10.12 on": the preference is cleared on 10.12 and 10.14 but left alone on
    // 10.13, and 10.11 does not touch it either. A comparison with just one lower bound would get
    // 10.13 wrong.
    for (auto [minor, removed] : {std::pair{11, false}, std::pair{12, true}, std::pair{13, false}, std::pair{14, true}}) {
        SCOPED_TRACE(minor);
        setOSVersion(10, minor, 1);
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        editMachine([](json& m) { m["wifi"].erase("state"); });
        EXPECT_EQ(run()->error(), nullptr);
        std::vector<json> security = argvOf(toolCalls(), "security");
        EXPECT_EQ(security.size(), removed ? 1u : 0u);
        if (removed) {
            // For the security tool "-n" stands for no identity, which clears the preference for
            // the service named after "-s".
            EXPECT_EQ(security[0], json({"security", "set-identity-preference", "-n", "-s",
                                         "com.apple.network.eap.user.identity.wlan.ssid.Corp Staff"}));
        }
    }
}

TEST_F(ZVConnectActionOperationLionTests, TheErrorsWithTheirCodes) {
    // Run before any Wi-Fi action is added, so there is no SSID to look for and the operation ends
    // without a scan.
    auto op = run();
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->userInfo.at("message"), "No ssids available");
    EXPECT_EQ(op->error()->code, 1203);
    EXPECT_TRUE(toolCalls().empty() || wifiCalls("scanForNetworksWithName").empty());

    editMachine([](json& m) {
        m["wifi"]["power"] = false;
        // The interface is off and switching it on fails. The error has the same code, 1203, as
        // the absent SSIDs, so the message is what tells the two apart.
        m["wifi"]["failures"]["power"] = {{"code", -3902}};
    });
    addWlan({{"Corp PSK", 1}}, "peap", kPskUUID, 3);
    op = run();
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->userInfo.at("message"), "Failed to power interface on");
    EXPECT_EQ(op->error()->code, 1203);
    EXPECT_TRUE(logContains("Enabling Wi-Fi"));

    // 1202 is the code with the flag set and 1203 the one without it.
    EXPECT_EQ(ZVConnectActionOperationLion::connectionFailedErrorWithMessage("timed out", true)->code, 1202);
    EXPECT_EQ(ZVConnectActionOperationLion::connectionFailedErrorWithMessage("wrong ssid", false)->code, 1203);
}

// Follows a refused join to its end: the stored password item is deleted, the fall-back networks
// are tried, and the error of the refusal is still the one reported although the Mac ends up on
// "Guest C".
TEST_F(ZVConnectActionOperationLionTests, ARefusedAssociationKeepsItsErrorDeletesThePasswordItemAndTriesTheFallBacks) {
    addWlan({{"Corp Staff", 1}}, "peap", kUserUUID, 1);
    // The simulated network accepts only "s3cret" for this user, so the association is refused.
    setEntry(kUserUUID, std::string("jdoe"), std::string("wrong"));
    const std::string service = "com.apple.network.eap.user.item.wlan.ssid.Corp Staff";
    // Plants the item for this SSID and login, so that the failed lookup after the run proves a
    // deletion and not just that nothing was ever stored.
    platform::KeychainGenericPassword attributes;
    attributes.service = service;
    attributes.account = "jdoe";
    attributes.description = "802.1x Password";
    ASSERT_EQ(platform::Keychain::login()->addGenericPassword(attributes, "wrong", false),
              platform::KeychainStatus::success);
    // The empty and missing names are skipped; the fall-backs are tried in document order.
    addFallBacks({std::nullopt, std::string(""), std::string("Guest A"), std::string("Missing")});
    addFallBacks({std::string("Guest C")});
    connect_->setCheckForIP(true);

    auto op = run();
    ASSERT_NE(op->error(), nullptr);
    // The error comes from CoreWLAN unchanged; it is not wrapped in the operation's own domain
    // with code 1202 or 1203.
    EXPECT_EQ(op->error()->domain, "com.apple.coreWLAN.error");
    EXPECT_EQ(op->error()->code, platform::WiFi::kCWEAPOLErr);
    platform::KeychainGenericPasswordRef item;
    EXPECT_NE(ZVKeychainUtils::findGenericPassword(service, std::string("jdoe"), &item),
              platform::KeychainStatus::success);

    // Two runs of the fall-back procedure, each scanning the three named SSIDs; Guest A gets a
    // self-assigned address, so Guest C (10.169.254.7 is a valid address) is joined.
    std::vector<Argv> scans = wifiCalls("scanForNetworksWithName");
    // The last six scans are the two fall-back runs of three names each. How many scans for "Corp
    // Staff" came before them is left open here.
    std::vector<Argv> fallBackScans(scans.end() - 6, scans.end());
    EXPECT_EQ(fallBackScans, (std::vector<Argv>{{"Guest A"}, {"Missing"}, {"Guest C"},
                                                {"Guest A"}, {"Missing"}, {"Guest C"}}));
    for (const auto& s : scans) EXPECT_NE(s[0], "") << "no scan without a name";
    EXPECT_EQ(wifiCalls("associate"), (std::vector<Argv>{{"Corp Staff", "username+password"},
                                                         {"Guest A", "open"}, {"Guest C", "open"},
                                                         {"Guest A", "open"}, {"Guest C", "open"}}));
    // "Guest A" is listed although its address was refused later, while "Missing", which no scan
    // found, is not. Each run adds its finds again, hence the repetition.
    EXPECT_EQ(op->validRemediationSSIDs(), (std::vector<std::string>{"Guest A", "Guest C", "Guest A", "Guest C"}));
    EXPECT_EQ(connectedSSID(), "Guest C");
    // The status stays at the last step reached, the wait for an address on a fall-back network.
    EXPECT_EQ(op->statusString(), "Getting an address");
    EXPECT_TRUE(logContains("Network connection failed 0,  error"));
}

TEST_F(ZVConnectActionOperationLionTests, BadAddressesOnEveryFallBackAreLoggedOnly) {
    addWlan({{"Nowhere", 1}}, "peap", kUserUUID, 1);
    addFallBacks({std::string("Guest A"), std::string("Guest B")});
    connect_->setCheckForIP(true);
    auto op = run();
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->userInfo.at("message"), "No network found");
    // The fall-back networks are gone through once here, against twice after a refused
    // association, because no configured network was found to begin with.
    EXPECT_EQ(wifiCalls("associate"), (std::vector<Argv>{{"Guest A", "open"}, {"Guest B", "open"}}));
    EXPECT_TRUE(logContains("Could not connect to connectOnFailure SSID"));
    EXPECT_TRUE(logContains("Bad ip assigned"));
    EXPECT_EQ(connectedSSID(), "Guest B") << "a failed address check leaves the fall-back SSID";
    EXPECT_TRUE(logContains("Current IP address 127.0.0.1"));
    EXPECT_TRUE(logContains("Current IP address 169.254.3.4"));
}

TEST_F(ZVConnectActionOperationLionTests, AFallBackIsAcceptedWithoutAnAddressCheckOrRefusedByTheValidSSIDs) {
    // "Guest A" is configured by an 802.1X profile too, but shows only after the two scan passes of 10.8.
    setOSVersion(10, 8, 5);
    editMachine([](json& m) { m["wifi"]["networks"][2]["visibleAfter"] = 1.5; });
    addWlan({{"Guest A", 1}}, "peap", kUserUUID, 1);
    addFallBacks({std::string("Guest A")});
    connect_->setCheckForIP(false);
    auto op = run();
    EXPECT_EQ(op->error()->userInfo.at("message"), "No network found");
    // Joined as an open network, even though a profile in the document describes the same SSID
    // with PEAP.
    EXPECT_EQ(wifiCalls("associate"), (std::vector<Argv>{{"Guest A", "open"}}));
    // Not among the networks configured in this run.
    EXPECT_EQ(connectedSSID(), std::nullopt);
    EXPECT_TRUE(logContains("wrong ssid"));

    auto valid = std::make_shared<ZVSSID>();
    valid->setName("Guest A");
    // Lists the SSID as configured in this run, which was the one thing lacking: the same
    // fall-back join is now taken as the connected network.
    ZVActionsContext::sharedContext().setValidSsids(std::vector<std::shared_ptr<ZVSSID>>{valid});
    // The first run left the Mac associated, so its state is erased to let the second one start
    // without a connection.
    editMachine([](json& m) { m["wifi"].erase("state"); });
    op = run();
    EXPECT_EQ(connectedSSID(), "Guest A");
    EXPECT_TRUE(logContains("Success, connected"));
    EXPECT_FALSE(logContains("Current IP address")) << "no address wait without checkForIP";
}

// Cancelled (the window closed, or the run started over) at some point of its work, the join starts
// no scan, association, address wait or reachability probe after it, does not go on to the next
// fall-back network as if the address wait had failed, and ends as cancelled.
TEST_F(ZVConnectActionOperationLionTests, ACancelledJoinStartsNothingMore) {
    setOSVersion(10, 9, 5);
    // The digit at index 6 of each name also ends its BSSID: "Lobby 2" gets 00:1c:b3:00:01:02, so
    // no two networks share one. Their dhcp entry names no address, which keeps the address wait
    // going until the cancellation.
    editMachine([](json& m) {
        m["wifi"]["reachability"] = {{"default", "unreachable"}};
        // Open networks that join but never get an address.
        for (const char* ssid : {"Lobby 1", "Lobby 2", "Lobby 3"})
            m["wifi"]["networks"].push_back(
                {{"ssid", ssid}, {"bssid", std::string("00:1c:b3:00:01:0") + ssid[6]}, {"security", "open"},
                 {"dhcp", {{"after", 2}}}});
    });
    addWlan({{"Nowhere", 1}}, "peap", kUserUUID, 1);
    addFallBacks({std::string("Lobby 1"), std::string("Lobby 2")});
    addFallBacks({std::string("Lobby 3")});
    connect_->setCheckForIP(true);

    struct Case {
        const char* when;
        std::function<bool()> cancelWhen;
        // The scans made up to the cancellation. In the first case these are twelve passes for
        // "Nowhere" on 10.9 and one scan for each of the three fall-back names, all made before
        // the first association. In the second case it is the third scan itself, with nothing
        // after it.
        size_t scans;
        std::vector<Argv> associations;
    } cases[] = {
        {"while the first fall-back network waits for its address",
         [this] { return wifiCalls("associate").size() == 1; }, 12 + 3, {{"Lobby 1", "open"}}},
        {"during the scans for the configured network",
         [this] { return wifiCalls("scanForNetworksWithName").size() == 3; }, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        editMachine([](json& m) { m["wifi"].erase("state"); });
        // Only the call record is deleted between cases, not the log, so lines of the earlier case
        // are left out by their count.
        const size_t linesBefore = logLines().size();

        auto op = run(c.cancelWhen);
        ASSERT_NE(op->error(), nullptr);
        EXPECT_EQ(op->error()->domain, NSCocoaErrorDomain);
        // The cancellation takes the place of "No network found", although the configured network
        // was not found in the first case either.
        EXPECT_EQ(op->error()->code, NSUserCancelledError);
        EXPECT_EQ(wifiCalls("scanForNetworksWithName").size(), c.scans);
        EXPECT_EQ(wifiCalls("associate"), c.associations);
        EXPECT_TRUE(wifiCalls("reachability").empty());
        const std::vector<std::string> lines = logLines();
        for (size_t i = linesBefore; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find("Could not connect to connectOnFailure SSID"), std::string::npos) << lines[i];
    }
}

// Cancelled while it only waits (from 10.12 for the system's own join, or between the probes of an
// unreachable host), it waits no longer: after the cancellation nothing more sleeps or is called, on
// the reachability thread either, which runs on after the operation has finished.
TEST_F(ZVConnectActionOperationLionTests, ACancelledWaitEndsAtOnce) {
    editMachine([](json& m) { m["wifi"]["reachability"] = {{"default", "unreachable"}}; });
    struct Case {
        const char* when;
        int minor;
        const char* ssid;
        std::function<bool()> atTheWait;
        // The reachability calls expected in all: none when the wait comes before the join, and
        // just the one at which the run is cancelled in the other case.
        size_t probes;
    } cases[] = {
        {"while it waits for the system's own join", 12, "Nowhere",
         [this] { return logContains("Waiting automatic connection: N0"); }, 0},
        {"while it probes the unreachable host", 11, "Corp PSK",
         [this] { return wifiCalls("reachability").size() == 1; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        setOSVersion(10, c.minor, 6);
        wlanActions_.clear();
        credentials_ = std::make_shared<ZVCredentialsAction>();
        credentials_->setType(23);
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        editMachine([](json& m) { m["wifi"].erase("state"); });
        addWlan({{c.ssid, 1}}, "peap", kPskUUID, 3);
        setEntry(kPskUUID, std::nullopt, std::string("right key"));

        std::vector<json> callsAtCancel;
        VirtualClock::Duration sleptAtCancel{};
        auto op = run([&] {
            if (!c.atTheWait()) return false;
            // Both snapshots are taken inside the sleep hook, right before run() cancels the
            // operation. As the predicate is not asked again afterwards, they are not overwritten
            // by later calls.
            callsAtCancel = toolCalls();
            sleptAtCancel = clock_.clock().totalSlept();
            return true;
        });
        // The reachability thread may outlive the operation. Comparing before it has ended could
        // miss a call or sleep that it makes late.
        ASSERT_TRUE(runMainLoopUntil([] { return ZVBackgroundThreads::running() == 0; }));
        ASSERT_NE(op->error(), nullptr);
        EXPECT_EQ(op->error()->domain, NSCocoaErrorDomain);
        // Holds for the second case as well, where the network was already joined: a cancellation
        // during the probes still ends the operation as cancelled and not as a success.
        EXPECT_EQ(op->error()->code, NSUserCancelledError);
        EXPECT_EQ(clock_.clock().totalSlept(), sleptAtCancel) << "slept on after the cancellation";
        EXPECT_EQ(toolCalls(), callsAtCancel) << "called on after the cancellation";
        EXPECT_EQ(wifiCalls("reachability").size(), c.probes);
    }
    EXPECT_FALSE(logContains("Waiting automatic connection: N1"));
    EXPECT_FALSE(logContains("Device not connected to Internet"));
}

TEST_F(ZVConnectActionOperationLionTests, AnUnreachableHostIsLoggedAfterElevenProbes) {
    editMachine([](json& m) { m["wifi"]["reachability"] = {{"default", "unreachable"}}; });
    addWlan({{"Corp PSK", 1}}, "peap", kPskUUID, 3);
    setEntry(kPskUUID, std::nullopt, std::string("right key"));
    auto op = run();
    // The join counts as a success even though the host never answers; the eleven probes only lead
    // to a line in the log.
    EXPECT_EQ(op->error(), nullptr);
    EXPECT_EQ(wifiCalls("reachability").size(), 11u);
    EXPECT_EQ(wifiCalls("reachability")[0], Argv{ZVReachabilityHostName});
    EXPECT_TRUE(logContains("Device not connected to Internet"));
}

TEST_F(ZVConnectActionOperationLionTests, StatusTextsMoveFromConnectingToAuthenticating) {
    // A new operation has no SSID yet and shows the connecting text, which needs no name.
    auto op = std::make_shared<ZVConnectActionOperationLion>();
    EXPECT_EQ(op->statusString(), "Looking for the network");
    addWlan({{"Corp 100% %s %n", 1}}, "peap", kPskUUID, 3);
    // The network in the simulated world gets the same odd name, so the scan finds it and the
    // operation reaches the step that fills in the name.
    editMachine([](json& m) { m["wifi"]["networks"][0]["ssid"] = "Corp 100% %s %n"; });
    setEntry(kPskUUID, std::nullopt, std::string("right key"));
    op = run();
    // Only the one placeholder is filled: the name's and the text's own "%" signs stay.
    EXPECT_EQ(op->statusString(), "Signing in to Corp 100% %s %n (100%% %s %d)");
    EXPECT_DOUBLE_EQ(op->progress(), 2.0);
}

TEST_F(ZVConnectActionOperationLionTests, AddressesAreJudgedByTheirPrefix) {
    struct Case {
        std::optional<std::string> address;
        bool valid;
    } cases[] = {{"10.0.42.17", true},  {"10.169.254.7", true}, {"192.168.127.1", true}, {"169.254.3.4", false},
                 {"127.0.0.1", false},  {"127.1.2.3", false},   {"", false},             {std::nullopt, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZVConnectActionOperationLion::isValidAddress(c.address), c.valid) << c.address.value_or("nil");
}

TEST_F(ZVConnectActionOperationLionTests, HostileSSIDsStayOneArgumentEverywhere) {
    // One of the versions on which the identity preference is cleared, so that each SSID also
    // passes through the security tool.
    setOSVersion(10, 14, 6);
    auto authority = pki::TestAuthority::make("Corp CA");
    auto [key, certificate] = authority.issueSigner("jdoe", 1);
    auto identity = addTestIdentity(platform::Keychain::login(), key, certificate, "jdoe");
    // The first three names would run a command if a shell ever saw them. The last one equals an
    // option of the same security command, so it must stay part of the service name.
    for (const std::string name : {"Corp'; touch pwned; '", "$(touch pwned)", "a\"b`touch pwned`", "-n"}) {
        SCOPED_TRACE(name);
        wlanActions_.clear();
        std::filesystem::remove(root() / "var/log/calls.jsonl");
        editMachine([&](json& m) {
            // Ends the connection to the previous name; the network at index 1 is then renamed, so
            // that each name is really found and joined.
            m["wifi"].erase("state");
            m["wifi"]["networks"][1]["ssid"] = name;
        });
        addWlan({{name, 1}}, "tls", kTlsUUID, 2);
        setEntry(kTlsUUID, std::nullopt, std::nullopt, identity);
        EXPECT_EQ(run()->error(), nullptr);
        EXPECT_EQ(connectedSSID(), name);
        std::vector<json> security = argvOf(toolCalls(), "security");
        ASSERT_EQ(security.size(), 1u);
        // The service name is the last argument and holds the whole SSID, neither split nor
        // quoted.
        EXPECT_EQ(security[0].back(), "com.apple.network.eap.user.identity.wlan.ssid." + name);
    }
    // The commands name a relative path, so the file would appear in whatever working directory
    // they ran in; both the root and the home folder are looked at.
    EXPECT_FALSE(std::filesystem::exists(root() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(home() / "pwned"));
}

TEST_F(ZVConnectActionOperationLionTests, TheFactoryMakesItForType12FromLion) {
    setOSVersion(10, 7, 0);
    ZVOperationFactory::resetForTesting();
    auto op = ZVOperationFactory::operationWithAction(connect_, nullptr);
    ASSERT_NE(op, nullptr);
    // Compared by class name, since the factory returns a general operation. 10.7 is the lowest
    // version for which this class is expected.
    EXPECT_EQ(op->className(), "ZVConnectActionOperationLion");
    ZVOperationFactory::resetForTesting();
}

// When no network is found before 10.12, the stored password item is deleted for the first SSID of
// each action, provided the entry has a login. Three items are planted to show which of them go
// and which stay.
TEST_F(ZVConnectActionOperationLionTests, BeforeSierraNoNetworkFoundDeletesThePasswordItemOfEachFirstSSID) {
    auto addItem = [](const std::string& ssid, const std::string& account) {
        platform::KeychainGenericPassword attributes;
        attributes.service = "com.apple.network.eap.user.item.wlan.ssid." + ssid;
        attributes.account = account;
        attributes.description = "802.1x Password";
        // A failed assertion leaves just this lambda and not the test, and it compiles only
        // because the lambda returns nothing.
        ASSERT_EQ(platform::Keychain::login()->addGenericPassword(attributes, "pw", false),
                  platform::KeychainStatus::success);
    };
    auto hasItem = [](const std::string& ssid, const std::string& account) {
        platform::KeychainGenericPasswordRef item;
        return platform::Keychain::login()->findGenericPassword("com.apple.network.eap.user.item.wlan.ssid." + ssid,
                                                                account, &item) == platform::KeychainStatus::success;
    };
    // "Second" has the higher priority and still keeps its item, so the choice does not go by
    // highest priority.
    addWlan({{"Nowhere", 1}, {"Second", 2}}, "peap", kUserUUID, 1);
    addWlan({{"Elsewhere", 1}}, "peap", kTlsUUID, 1);
    setEntry(kUserUUID, std::string("jdoe"), std::string("pw"));
    setEntry(kTlsUUID, std::string(""), std::string("pw"));  // an empty login cleans nothing up
    addItem("Nowhere", "jdoe");
    addItem("Second", "jdoe");
    // Stored under another account than the entry's empty login. If that login were taken to match
    // whichever account there is, this item would be deleted too.
    addItem("Elsewhere", "kim");

    // The 10.12 run has to come first, because the run on 10.11 deletes the item whose survival is
    // checked here.
    setOSVersion(10, 12, 6);
    run();
    EXPECT_TRUE(hasItem("Nowhere", "jdoe")) << "kept from 10.12 on";

    setOSVersion(10, 11, 6);
    auto op = run();
    EXPECT_EQ(op->error()->userInfo.at("message"), "No network found");
    EXPECT_FALSE(hasItem("Nowhere", "jdoe"));
    EXPECT_TRUE(hasItem("Second", "jdoe")) << "only the first SSID of an action";
    EXPECT_TRUE(hasItem("Elsewhere", "kim"));
}
