/*
 * Each test runs a signed document through the application against a RADIUS server that SetUp
 * starts, then judges the run by what the simulated Mac recorded. SetUp puts the server into two
 * Wi-Fi networks, document() builds XML whose Wi-Fi action points at one credentials entry, and
 * associations() reads the join attempts back from the call log. One test lets the document's
 * enrollment action fill that entry; the other fills it beforehand with setEntry(). The entry
 * lives in the shared ZVActionsContext, so cases that follow one another in a test must reset it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "ActionOperations/ZVOperationFactory.h"
#include "ConfigurationProfiles.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "KeychainTestIdentities.h"
#include "Model/ZVActionsContext.h"
#include "PeersFixture.h"
#include "PkiTestAuthority.h"
#include "RadiusServer.h"
#include "SignedDocuments.h"
#include "Utils/ZVKeychainUtils.h"
#include "VirtualClock.h"
#include "platform/Keychain.h"
#include "platform/WiFi.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Ties together the enrollment action, the Wi-Fi profile's credentialsUUID and the context entry
// the tests write and read; all three must use the same value.
constexpr char kUUID[] = "5E2B7C1A-8D3F-4A6B-9C0E-1F2A3B4C5D6E";
constexpr char kLogin[] = "demo.user";
constexpr char kPassword[] = "tornvale-demo";
constexpr char kTlsSSID[] = "Campus Secure";
constexpr char kPeapSSID[] = "Campus Staff";

// Binary mode keeps the PEM bytes unchanged. A file that cannot be opened yields an empty string,
// not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// The whole 802.1X path on a 10.14 Mac: a signed document enrolls against the organization's
// services, installs an EAP-TLS Wi-Fi profile and connects; the network is decided by a real
// FreeRADIUS that trusts the peers' authority, through a real supplicant exchange.
class Dot1xRunTest : public PeersFixture {
protected:
    // The skip returns from SetUp before documents_ and radius_ are set up. The test body does not
    // run then, but TearDown still does.
    void SetUp() override {
        PeersFixture::SetUp();
        std::string why;
        if (!peers::RadiusServer::available(&why)) GTEST_SKIP() << "802.1X proof skipped: " << why;
        setOSVersion(10, 14, 6);
        documents_ = std::make_unique<SignedDocuments>(root() / "pki");
        addUser(kLogin, kPassword);

        // The server knows the same login and password that addUser() registered, so a PEAP
        // refusal for this login comes down to the password.
        const fs::path ca = peers().authority().folder();
        std::string problem;
        ASSERT_TRUE(radius_.start(root().string() + "-radius",
                                  {readText(ca / "ca-chain.pem"), readText(ca / "server-chain.pem"),
                                   readText(ca / "server.key"), {{kLogin, kPassword}}},
                                  &problem))
            << problem;
        const fs::path supplicantCA = peers().authority().rootPath();
        // Both networks lead to the one server and differ in EAP method: the first takes
        // worldEntry's default, the second asks for PEAP.
        editMachine([&](json& m) {
            m["wifi"]["power"] = true;
            m["wifi"]["networks"] = json::array({
                {{"ssid", kTlsSSID}, {"bssid", "00:1c:b3:00:00:10"}, {"security", "wpa2-enterprise"},
                 {"radius", radius_.worldEntry(supplicantCA)}},
                {{"ssid", kPeapSSID}, {"bssid", "00:1c:b3:00:00:11"}, {"security", "wpa2-enterprise"},
                 {"radius", radius_.worldEntry(supplicantCA, "PEAP")}},
            });
            // The connect action in document() sets checkForIP, so a joined network has to hand
            // out an address as well.
            m["wifi"]["dhcp"] = {{"after", 1}, {"address", "10.0.42.17"}};
            m["wifi"]["reachability"] = {{"default", "reachable"}};
        });
    }
    // Also runs after a skipped or failed SetUp, so stop() has to cope with a server that was
    // never started.
    void TearDown() override {
        radius_.stop();
        PeersFixture::TearDown();
    }

    // A document of an optional credentials action, an add-Wi-Fi action for `ssid` with `method`
    // and the credentials entry kUUID, and a connect action.
    std::string document(const std::string& credentialsAction, const std::string& ssid, const std::string& method) {
        // The credentials action stands before the Wi-Fi action so that the entry is filled by the
        // time the profile refers to it; an empty string leaves it out. Arguments go in unescaped,
        // so an SSID containing & or < would break the XML.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name>"
               "<domainName>demo.tornvale.example</domainName></organization>"
               "<deviceConfiguration id=\"dot1x\"><name>Campus</name><showWelcomeScreen>false</showWelcomeScreen>"
               "<mobileconfigDescriptionMacOS>Campus network settings</mobileconfigDescriptionMacOS>"
               "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>" +
               credentialsAction +
               "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>" + kUUID +
               "</credentialsUUID><SSID><name>" + ssid + "</name><priority>5</priority></SSID><EAP><eapMethod>" +
               method + "</eapMethod></EAP></WLANProfile></action>"
               "<action type=\"12\"><checkForIP>true</checkForIP></action>"
               "</deviceConfiguration></zelvaneResponse>";
    }
    std::string enrollmentAction() const {
        // kUUID is wrapped in std::string because two plain character arrays cannot be joined with
        // +.
        return "<action type=\"23\"><credentials><UUID>" + std::string(kUUID) + "</UUID><TLSEnrollment><URL>" +
               enrollmentURL() +
               "</URL><CAIdentity>Tornvale Demo Issuing CA</CAIdentity><allowExistingCertificateReuse>true"
               "</allowExistingCertificateReuse><minimalRemainingValidity>30</minimalRemainingValidity>"
               "</TLSEnrollment></credentials></action>";
    }
    // login and pass are overwritten even when they are nullopt, but a null identity leaves the
    // one already in the entry. Clearing an identity therefore takes a reset of the context.
    void setEntry(std::optional<std::string> login, std::optional<std::string> pass,
                  platform::KeychainIdentityRef identity = nullptr) {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID(kUUID);
        context.updateCredentialsForUUID(kUUID, [&](ZVCredentialsEntry& e) {
            e.login = login;
            e.pass = pass;
            if (identity) e.identity = identity;
        });
    }
    // The call log's associations to `ssid` (argv: "CoreWLAN", "associate", SSID, kind): their credential kinds and statuses.
    std::vector<std::pair<std::string, long>> associations(const std::string& ssid) const {
        // The size test comes before the indexing of argv. A logged call of "CoreWLAN",
        // "associate", "Campus Secure", "identity" with status 0 becomes {"identity", 0}; a call
        // without a status gets -1, so it cannot pass for a success.
        std::vector<std::pair<std::string, long>> found;
        for (const auto& call : toolCalls())
            if (call.value("tool", "") == "CoreWLAN" && call["argv"].size() == 4 && call["argv"][1] == "associate" &&
                call["argv"][2] == ssid)
                found.emplace_back(call["argv"][3].get<std::string>(), call.value("status", -1L));
        return found;
    }

    // As a member, the clock is in place before SetUp runs and is destroyed after TearDown, later
    // than the two members below it.
    ScopedVirtualClock clock_;
    std::unique_ptr<SignedDocuments> documents_;
    peers::RadiusServer radius_;
};

TEST_F(Dot1xRunTest, TheEnrolledIdentityJoinsTheEapTlsNetworkThroughRadius) {
    // The user types the login and password into the credentials prompt.
    HeadlessDriver driver;
    // The document switches the welcome screen off, so the first scripted step already meets the
    // credentials prompt.
    ASSERT_TRUE(documents_->runToResult(driver, document(enrollmentAction(), kTlsSSID, "tls"), kAdminPassword,
                                        {HeadlessDriver::fillCredentials(kLogin, kPassword), HeadlessDriver::pressNext()}));
    EXPECT_EQ(driver.controller()->lastError(), nullptr);

    // The enrolled identity in the login keychain, and the Wi-Fi profile installed.
    std::vector<ZVIdentityDictionaryPtr> identities;
    // The label holds a hash of the login, not the login itself, so the prefix to search for has
    // to be computed.
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kLogin) + " - ",
                                                  std::nullopt),
              0);
    ASSERT_EQ(identities.size(), 1u);
    auto entry = ZVActionsContext::sharedContext().credentialsForUUID(kUUID);
    ASSERT_TRUE(entry && entry->identity);
    // Comparing the whole list also shows that no other computer-level profile was installed. The
    // expected identifier is "com.tornvale.Campus Secure".
    EXPECT_EQ(simmac::profiles::installedIdentifiers("_computerlevel"),
              std::vector<std::string>{std::string("com.tornvale.") + kTlsSSID});

    // The association with that identity, decided by the RADIUS exchange.
    EXPECT_EQ(associations(kTlsSSID), (std::vector<std::pair<std::string, long>>{{"identity", 0}}));
    // The interface's network and the application's own record of it are checked separately, as
    // either could be wrong alone.
    EXPECT_EQ(platform::WiFi::CWInterface::interfaceWithName("en0")->ssid(), std::optional<std::string>(kTlsSSID));
    EXPECT_EQ(ZVActionsContext::sharedContext().connectedSSID(), std::optional<std::string>(kTlsSSID));
}

// Credentials the server refuses end the connect action with the supplicant's authentication
// failure, unchanged.
TEST_F(Dot1xRunTest, CredentialsTheServerRefusesGiveTheAssociationFailure) {
    // The client certificate has the right common name and the clientAuth usage, which leaves its
    // issuer as the reason for a refusal. The same shared key goes into the certificate and into
    // the keychain identity, so that the two match.
    auto stranger = pki::TestAuthority::make("Some Other CA", 3);
    pki::CertificateOptions client;
    client.subject = {{"CN", std::string(kLogin)}};
    client.extendedKeyUsage = "clientAuth";
    auto certificate = pki::makeCertificate(pki::TestKey::shared(4), client, &stranger.certificate, &stranger.key);
    auto foreignIdentity = addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(4), certificate,
                                           "Tornvale Vantrel - dot1x - 1");
    // Each row fills either pass or identity, and kind is the credential kind the association log
    // must then show.
    struct Case {
        const char* name;
        const char* ssid;
        const char* method;
        std::optional<std::string> pass;
        platform::KeychainIdentityRef identity;
        const char* kind;
    } cases[] = {
        {"identity of another CA", kTlsSSID, "tls", std::nullopt, foreignIdentity, "identity"},
        {"wrong PEAP password", kPeapSSID, "peap", std::string("not-the-password"), nullptr, "username+password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the context reset the PEAP case would still hold foreignIdentity, because
        // setEntry() does not clear an identity when given nullptr.
        ZVOperationFactory::resetForTesting();
        ZVActionsContext::sharedContext().resetForTesting();
        // The entry as a credentials prompt (or an earlier enrollment) leaves it.
        setEntry(std::string(kLogin), c.pass, c.identity);
        HeadlessDriver driver;
        // A refused connection still brings the wizard to its result, so this is true and the
        // failure shows in lastError().
        ASSERT_TRUE(documents_->runToResult(driver, document("", c.ssid, c.method), kAdminPassword));
        // Filtering by SSID keeps the first case's attempts out of the second. There may be
        // several attempts, and the last one has to carry the refusal.
        auto attempts = associations(c.ssid);
        ASSERT_FALSE(attempts.empty());
        EXPECT_EQ(attempts.back(), std::make_pair(std::string(c.kind), platform::WiFi::kCWEAPOLErr));
        ZVErrorPtr error = driver.controller()->lastError();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, platform::WiFi::kCWErrorDomain);
        EXPECT_EQ(error->code, platform::WiFi::kCWEAPOLErr);
        EXPECT_FALSE(platform::WiFi::CWInterface::interfaceWithName("en0")->ssid());
    }
    // Checked after the loop, so the calls of both cases are covered. The password has no
    // character that JSON escapes, so a plain search of the dumped text finds it anywhere in a
    // call.
    for (const auto& call : toolCalls()) EXPECT_EQ(call.dump().find("not-the-password"), std::string::npos);
}
