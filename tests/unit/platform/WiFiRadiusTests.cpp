/*
 * Tests joining an 802.1X network on the simulated Mac, with a RADIUS server started for each test
 * deciding every exchange. The fixture makes a test CA, a server certificate and one account, then
 * describes a network that points at the server. Tests reach it in three ways: by associating
 * directly, by letting the system join when Wi-Fi comes on, or through the connect action, which
 * waits for that join first. Results are read from the interface's SSID, the returned error and
 * the machine's call log, which several tests delete between rounds so that counts cover one
 * round.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ActionOperations/LionOperations/ZVConnectActionOperationLion.h"
#include "ConfigurationProfiles.h"
#include "KeychainTestIdentities.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "PkiTestAuthority.h"
#include "PropertyList.h"
#include "RadiusServer.h"
#include "SimMacFixture.h"
#include "VirtualClock.h"
#include "platform/WiFi.h"
#include "platform/WiFiCredentials.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using platform::WiFi::CWError;
using platform::WiFi::CWInterface;
using platform::WiFiCredentials::CWKeychainDomain;

namespace {

// Must stay equal to the ssid that SetUp gives the network; the profile, the keychain items and
// the expected SSIDs are built from this constant.
constexpr const char* kSSID = "Tornvale Secure";
// EAP method numbers as registered for the protocol; installProfile writes one of them into
// AcceptEAPTypes.
constexpr int kEapTls = 13;
constexpr int kEapPeap = 25;

// The keychain calls take an SSID as raw bytes, so the text is copied without a terminating zero.
std::vector<unsigned char> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

// Enterprise networks that name a RADIUS server are decided by a real EAP exchange (eapol_test
// against FreeRADIUS on loopback) with exactly the credentials the app hands over.
class WiFiRadiusTests : public SimMacFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because the steps below use root() and editMachine.
        SimMacFixture::SetUp();
        std::string why;
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a computer
        // without the server tools reports a skip with the reason instead of a failure.
        if (!peers::RadiusServer::available(&why)) GTEST_SKIP() << "FreeRADIUS proof skipped: " << why;

        authority_ = pki::TestAuthority::make("Tornvale RADIUS Test CA", 0);
        pki::CertificateOptions server;
        server.subject = {{"O", "Tornvale Test"}, {"CN", "radius.tornvale.test"}};
        server.extendedKeyUsage = "serverAuth";
        // Signed with the CA's key, so a client that trusts the CA file accepts this server. The
        // client identities of the tests use keys 1 and 4, so key 2 belongs to the server alone.
        auto serverCert = pki::makeCertificate(pki::TestKey::shared(2), server, &authority_.certificate, &authority_.key);
        caFile_ = root() / "radius-ca.pem";
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the network description refers to it.
        std::ofstream(caFile_) << authority_.certificate.pem();

        std::string problem;
        // The server trusts client certificates of this CA and knows a single account, sam with
        // s3cret; each other name or password in the tests is meant to be refused. A failed start
        // is fatal here, so the test body does not run.
        ASSERT_TRUE(radius_.start(root().string() + "-radius",
                                  {authority_.certificate.pem(), serverCert.pem(), pki::TestKey::shared(2).pem(),
                                   {{"sam", "s3cret"}}},
                                  &problem))
            << problem;

        // The exchange's private files go to a folder of this test's, so their removal shows.
        exchangeFolder_ = root().string() + "-tmp";
        fs::create_directories(exchangeFolder_);
        const char* old = std::getenv("TMPDIR");
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        // An empty optional records that TMPDIR was not set at all, which differs from set but
        // empty.
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", exchangeFolder_.c_str(), 1);

        // Replaces the whole list, so the RADIUS network is entry 0; joinByItself relies on that
        // index.
        editMachine([&](json& m) {
            m["wifi"]["networks"] = json::array({
                {{"ssid", "Tornvale Secure"},
                 {"bssid", "00:1c:b3:00:00:10"},
                 {"security", "wpa2-enterprise"},
                 {"radius", radius_.worldEntry(caFile_, "PEAP")}},
            });
        });
    }

    void TearDown() override {
        if (oldTmp_) ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        radius_.stop();
        // With an error code, remove_all reports trouble through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(exchangeFolder_, ec);
        SimMacFixture::TearDown();
    }

    // A client identity in the login keychain, issued by `issuer`.
    platform::KeychainIdentityRef clientIdentity(const pki::TestAuthority& issuer, int keyIndex) {
        // The subject is the same for every issuer, so the name in the certificate gives no hint;
        // what decides acceptance is whether the issuer is the CA the server trusts.
        pki::CertificateOptions client;
        client.subject = {{"O", "Tornvale Test"}, {"CN", "alex@tornvale.test"}};
        client.extendedKeyUsage = "clientAuth";
        const pki::TestKey& key = pki::TestKey::shared(keyIndex);
        auto certificate = pki::makeCertificate(key, client, &issuer.certificate, &issuer.key);
        return addTestIdentity(platform::Keychain::login(), key, certificate, "alex");
    }

    // Scans first, because association needs a network object from a scan. When nothing is found
    // it returns false and leaves in error whatever the scan reported. Callers pass either an
    // identity without name and password (EAP-TLS) or a null identity with both (PEAP).
    bool associate(const platform::KeychainIdentityRef& identity, std::optional<std::string> user,
                   std::optional<std::string> password, std::optional<CWError>* error) {
        auto wifi = CWInterface::interfaceWithName("en0");
        auto found = wifi->scanForNetworksWithName("Tornvale Secure", error);
        if (found.empty()) return false;
        return wifi->associateToEnterpriseNetwork(found[0], identity, user, password, error);
    }

    // is_empty throws if the folder does not exist, so this also fails when the folder itself has
    // gone.
    bool exchangeFolderIsEmpty() const { return fs::is_empty(exchangeFolder_); }

    // ---- the system's own join ----
    // The network joins by itself when Wi-Fi comes on.
    void joinByItself() {
        editMachine([](json& m) { m["wifi"]["networks"][0]["autoJoin"] = true; });
    }
    // An installed configuration profile for the SSID, as the add-Wi-Fi operation installs it.
    void installProfile(int eapType, std::optional<std::string> user = std::nullopt,
                        std::optional<std::string> password = std::nullopt) {
        ordered_json eap = {{"AcceptEAPTypes", {eapType}}};
        // A missing name or password leaves its key out of the profile altogether, instead of
        // writing an empty text.
        if (user) eap["UserName"] = *user;
        if (password) eap["UserPassword"] = *password;
        ordered_json profile = {
            {"PayloadType", "Configuration"},
            {"PayloadIdentifier", std::string("com.tornvale.") + kSSID},
            {"PayloadUUID", "6A1E2C3D-0000-4000-8000-000000000001"},
            {"PayloadVersion", 1},
            {"PayloadContent",
             {{{"PayloadType", "com.apple.wifi.managed"},
               {"PayloadIdentifier", "com.tornvale.wifi0"},
               {"PayloadUUID", "6A1E2C3D-0000-4000-8000-000000000002"},
               {"PayloadVersion", 1},
               {"SSID_STR", kSSID},
               {"AutoJoin", true},
               {"EAPClientConfiguration", eap}}}}};
        auto outcome = simmac::profiles::install(simmac::propertyListXML(profile), simmac::profiles::kComputerLevel,
                                                 "test.mobileconfig", "alex");
        // A fatal assertion only leaves this helper; the calling test records the failure but goes
        // on to its next line.
        ASSERT_EQ(outcome.status, 0) << outcome.message;
    }
    // Wi-Fi off and on, as the enable-Wi-Fi action's script does.
    static void powerCycle() {
        // Whatever the join should use must be in place before this call, as the tests expect one
        // exchange for each power-on.
        auto wifi = CWInterface::interfaceWithName("en0");
        std::optional<CWError> error;
        ASSERT_TRUE(wifi->setPower(false, &error));
        ASSERT_TRUE(wifi->setPower(true, &error));
    }
    // Asking for the SSID is itself a look at the simulated world and can bring about a pending
    // join, as NetworkWithoutInstalledProfileWaitsForIt shows.
    static std::optional<std::string> joinedSSID() { return CWInterface::interfaceWithName("en0")->ssid(); }
    // The statuses of the system's own joins in the call log (0 joined, else the 802.1X failure).
    std::vector<long> autoJoins() const {
        // An entry without a status counts as -1, so it can never pass for the 0 of a successful
        // join. The list covers the log since it was last deleted.
        std::vector<long> statuses;
        for (const auto& call : toolCalls())
            if (call["tool"] == "CoreWLAN" && call["argv"][1] == "autoJoin") statuses.push_back(call.value("status", -1L));
        return statuses;
    }

    ScopedVirtualClock clock_;
    pki::TestAuthority authority_;
    peers::RadiusServer radius_;
    fs::path caFile_;
    std::string exchangeFolder_;
    // Empty when TMPDIR was not set, in which case TearDown removes the variable instead of
    // setting it.
    std::optional<std::string> oldTmp_;
};

TEST_F(WiFiRadiusTests, EapTlsAcceptsAnIdentityOfTheServersCAAndRefusesAnother) {
    std::optional<CWError> error;
    EXPECT_TRUE(associate(clientIdentity(authority_, 1), std::nullopt, std::nullopt, &error))
        << (error ? error->description : "");
    EXPECT_EQ(CWInterface::interfaceWithName("en0")->ssid(), "Tornvale Secure");
    EXPECT_TRUE(exchangeFolderIsEmpty()) << "the exported key stays only for the exchange";

    // A valid certificate with the same subject and usage, but from a CA the server does not know.
    auto stranger = pki::TestAuthority::make("Some Other CA", 3);
    EXPECT_FALSE(associate(clientIdentity(stranger, 4), std::nullopt, std::nullopt, &error));
    // Guards the dereference on the next line, which would be undefined on an empty optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::WiFi::kCWEAPOLErr);
    // The refused attempt also ends the earlier connection: the interface had joined above and now
    // reports no SSID.
    EXPECT_FALSE(CWInterface::interfaceWithName("en0")->ssid());
    EXPECT_TRUE(exchangeFolderIsEmpty());
}

TEST_F(WiFiRadiusTests, PeapAcceptsTheRightPasswordOnly) {
    struct Case {
        std::string user;
        std::string password;
        bool accepted;
    } cases[] = {
        {"sam", "s3cret", true},
        {"sam", "wrong", false},
        {"sam", "s3cret\"\n  eap=TLS", false},  // a password cannot add supplicant settings
        {"nobody", "s3cret", false},
    };
    for (const auto& c : cases) {
        // A new optional for each case, so an error left by one case cannot satisfy the check of
        // the next.
        std::optional<CWError> error;
        EXPECT_EQ(associate(nullptr, c.user, c.password, &error), c.accepted) << c.user << " / " << c.password;
        if (!c.accepted) {
            // An absent error reads as 0 here, so a refusal without an error shows as a failed
            // comparison and not as a bad dereference.
            EXPECT_EQ(error ? error->code : 0, platform::WiFi::kCWEAPOLErr);
        }
        EXPECT_TRUE(exchangeFolderIsEmpty());
    }
    // The log was not deleted during this test, so it covers all four cases, including the three
    // whose password contains this text.
    for (const auto& call : toolCalls()) EXPECT_EQ(call.dump().find("s3cret"), std::string::npos);
}

// The system joins a RADIUS network by itself only when the server accepts the credentials of the
// installed profile: its identity preference (EAP-TLS), or its user name with the password in the
// profile or in the keychain's 802.1X item.
TEST_F(WiFiRadiusTests, JoinsByItselfOnlyWithInstalledCredentialsTheServerAccepts) {
    joinByItself();
    // Both identities are made once, before the loop, and the cases only choose which of them
    // becomes the network's preference.
    auto ours = clientIdentity(authority_, 1);
    auto stranger = pki::TestAuthority::make("Some Other CA", 3);
    auto foreign = clientIdentity(stranger, 4);
    struct Case {
        const char* name;
        int eapType;
        platform::KeychainIdentityRef identity;
        std::optional<std::string> profilePassword;
        std::optional<std::string> keychainPassword;
        bool joins;
    } cases[] = {
        {"identity of the server's CA", kEapTls, ours, std::nullopt, std::nullopt, true},
        {"identity of another CA", kEapTls, foreign, std::nullopt, std::nullopt, false},
        {"password in the keychain", kEapPeap, nullptr, std::nullopt, std::string("s3cret"), true},
        {"password in the profile", kEapPeap, nullptr, std::string("s3cret"), std::nullopt, true},
        {"wrong password", kEapPeap, nullptr, std::nullopt, std::string("wrong"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, autoJoins would also count the exchanges of earlier rounds and the
        // single-entry comparison below would fail.
        fs::remove(root() / "var/log/calls.jsonl");
        // Drops the profile of the round before, so just the one installed next can configure the
        // network.
        fs::remove(simmac::profiles::storePath());
        // The name sam goes into each profile, also for EAP-TLS; only the password's place or the
        // identity varies.
        installProfile(c.eapType, std::string("sam"), c.profilePassword);
        if (c.identity) {
            ASSERT_EQ(CWKeychainSetWiFiEAPIdentity(CWKeychainDomain::User, bytesOf(kSSID), c.identity), 0);
        }
        if (c.keychainPassword) {
            ASSERT_EQ(CWKeychainSetWiFiEAPUsernameAndPassword(CWKeychainDomain::User, bytesOf(kSSID), "sam",
                                                               c.keychainPassword),
                      0);
        }
        // Comes after the profile and the keychain items, since the join works with what is
        // installed when it is tried.
        powerCycle();
        EXPECT_EQ(joinedSSID(), c.joins ? std::optional<std::string>(kSSID) : std::nullopt);
        // Reading the SSID again must not start another exchange. After a refusal a retry on every
        // look would put a second failure in the log, and the next check allows exactly one entry.
        EXPECT_EQ(joinedSSID(), c.joins ? std::optional<std::string>(kSSID) : std::nullopt) << "a second look";
        EXPECT_EQ(autoJoins(), std::vector<long>{c.joins ? 0 : platform::WiFi::kCWEAPOLErr})
            << "one exchange per power-on";
        EXPECT_TRUE(exchangeFolderIsEmpty());
    }
    for (const auto& call : toolCalls()) EXPECT_EQ(call.dump().find("s3cret"), std::string::npos);
}

// Wi-Fi often comes on before the profile is installed: the network is not tried until a profile
// configures it, then joins at the next look.
TEST_F(WiFiRadiusTests, NetworkWithoutInstalledProfileWaitsForIt) {
    joinByItself();
    powerCycle();
    EXPECT_FALSE(joinedSSID());
    EXPECT_TRUE(autoJoins().empty()) << "no exchange without a profile";
    // The preference goes in before the profile, so the credentials are complete when the profile
    // makes the network eligible.
    ASSERT_EQ(CWKeychainSetWiFiEAPIdentity(CWKeychainDomain::User, bytesOf(kSSID), clientIdentity(authority_, 1)), 0);
    installProfile(kEapTls);
    // There is no second power cycle: this look alone brings about the join, and the log then
    // holds one successful exchange.
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSSID));
    EXPECT_EQ(autoJoins(), std::vector<long>{0});
}

// The connect action from 10.12 first waits for the system's own join: it ends as soon as the
// network has joined and has an address; when the server refuses the installed credentials the
// wait runs out and the association with the run's credentials fails as the server decides.
TEST_F(WiFiRadiusTests, ConnectActionWaitsForTheJoinByItself) {
    setOSVersion(10, 14, 6);
    joinByItself();
    // The lease arrives one second after a join. The action's wait needs an address as well as the
    // SSID, so without a lease even the accepted identity would not end it.
    editMachine([](json& m) { m["wifi"]["dhcp"] = {{"after", 1}, {"address", "10.0.42.17"}}; });
    auto ours = clientIdentity(authority_, 1);
    auto stranger = pki::TestAuthority::make("Some Other CA", 3);
    auto foreign = clientIdentity(stranger, 4);
    constexpr const char* kUUID = "5E2B7C1A-8D3F-4A6B-9C0E-1F2A3B4C5D6E";
    for (const auto& identity : {ours, foreign}) {
        const bool good = identity == ours;
        SCOPED_TRACE(good ? "accepted identity" : "refused identity");
        fs::remove(root() / "var/log/calls.jsonl");
        // Forgets the connection state that the previous round left, while the network list with
        // autoJoin and the DHCP settings stay as they are.
        editMachine([](json& m) { m["wifi"].erase("state"); });
        // What the add-Wi-Fi action leaves: the profile, the identity preference, the valid SSID.
        installProfile(kEapTls);
        ASSERT_EQ(CWKeychainSetWiFiEAPIdentity(CWKeychainDomain::User, bytesOf(kSSID), identity), 0);
        powerCycle();

        auto ssid = std::make_shared<ZVSSID>();
        ssid->setName(kSSID);
        ssid->setPriority(5);
        auto profile = std::make_shared<ZVWLANProfile>();
        // The same UUID ties three things together: this profile, the credentials object below and
        // the context entry that holds the identity. A mismatch would leave the action without
        // credentials for the network.
        profile->setCredentialsUUID(kUUID);
        auto eap = std::make_shared<ZVEAP>();
        eap->setMethod("tls");
        profile->setEap(eap);
        profile->addSSID(ssid);
        auto wlan = std::make_shared<ZVAddWLANAction>();
        wlan->setType(5);
        wlan->setWlanProfile(profile);
        auto credentials = std::make_shared<ZVCredentials>();
        credentials->setUuid(kUUID);
        credentials->setType(2);
        auto credentialsAction = std::make_shared<ZVCredentialsAction>();
        credentialsAction->setType(23);
        credentialsAction->addCredentials(credentials);
        auto connect = std::make_shared<ZVConnectAction>();
        connect->setType(12);
        auto configuration = std::make_shared<ZVConfiguration>();
        configuration->addAction(wlan);
        configuration->addAction(credentialsAction);
        configuration->addAction(connect);
        auto document = std::make_shared<ZVCloudConfig>();
        document->setDeviceConfigurations(configuration);
        auto& context = ZVActionsContext::sharedContext();
        // The context is shared by the whole process, so the connected SSID and credentials of the
        // round before must go first.
        context.resetForTesting();
        context.setValidSsids(std::vector<std::shared_ptr<ZVSSID>>{ssid});
        // The entry is created before the update, so the lambda has one to fill. The identity is
        // the same as in the keychain preference, so in the refused round both the system's join
        // and the action's own association fail at the server.
        context.ensureCredentialsForUUID(kUUID);
        context.updateCredentialsForUUID(kUUID, [&](ZVCredentialsEntry& e) { e.identity = identity; });

        auto op = std::make_shared<ZVConnectActionOperationLion>();
        op->setAction(connect);
        op->setCloudConfig(document);
        op->start();
        // start() may return before the work is over, so the main loop runs until the operation
        // reports it is done. The assertion is fatal because the checks below would otherwise look
        // at a half-finished run.
        ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));

        // Each CoreWLAN entry becomes verb/status, for example associate/0 for a successful
        // association, so one count checks both what was called and how it ended.
        std::vector<std::string> kinds;
        for (const auto& call : toolCalls())
            if (call["tool"] == "CoreWLAN") kinds.push_back(call["argv"][1].get<std::string>() + "/" +
                                                            std::to_string(call.value("status", -1L)));
        if (good) {
            EXPECT_EQ(op->error(), nullptr);
            EXPECT_EQ(context.connectedSSID(), std::optional<std::string>(kSSID));
            EXPECT_TRUE(logContains("Connected automatically to network: Tornvale Secure"));
            EXPECT_FALSE(logContains("Waiting automatic connection: N3")) << "the wait ends with the join";
            // The join shows up in the log as an autoJoin entry, so a count of zero here proves
            // that the action left the existing connection alone.
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "associate/0"), 0) << "no association of its own";
            EXPECT_EQ(autoJoins(), std::vector<long>{0});
        } else {
            // Fatal, because the next line reads the code through this pointer.
            ASSERT_NE(op->error(), nullptr);
            EXPECT_EQ(op->error()->code, platform::WiFi::kCWEAPOLErr);
            EXPECT_TRUE(logContains("Waiting automatic connection: N19")) << "the whole wait";
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "associate/1"), 1) << "the association fails";
            // The system's join is not repeated during the long wait: one refused exchange of its
            // own, then the one association that the action makes.
            EXPECT_EQ(autoJoins(), std::vector<long>{platform::WiFi::kCWEAPOLErr});
            EXPECT_FALSE(joinedSSID());
        }
    }
    // Leaves nothing of the last round, such as the foreign identity, in the shared context for
    // tests that follow in this process.
    ZVActionsContext::sharedContext().resetForTesting();
}
