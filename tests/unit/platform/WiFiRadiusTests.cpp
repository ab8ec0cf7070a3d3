#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "KeychainTestIdentities.h"
#include "PkiTestAuthority.h"
#include "RadiusServer.h"
#include "SimMacFixture.h"
#include "VirtualClock.h"
#include "platform/WiFi.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform::WiFi::CWError;
using platform::WiFi::CWInterface;

// Enterprise networks that name a RADIUS server are decided by a real EAP exchange (eapol_test
// against FreeRADIUS on loopback) with exactly the credentials the app hands over.
class WiFiRadiusTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        std::string why;
        if (!peers::RadiusServer::available(&why)) GTEST_SKIP() << "FreeRADIUS proof skipped: " << why;

        authority_ = pki::TestAuthority::make("Tornvale RADIUS Test CA", 0);
        pki::CertificateOptions server;
        server.subject = {{"O", "Tornvale Test"}, {"CN", "radius.tornvale.test"}};
        server.extendedKeyUsage = "serverAuth";
        auto serverCert = pki::makeCertificate(pki::TestKey::shared(2), server, &authority_.certificate, &authority_.key);
        caFile_ = root() / "radius-ca.pem";
        std::ofstream(caFile_) << authority_.certificate.pem();

        std::string problem;
        ASSERT_TRUE(radius_.start(root().string() + "-radius",
                                  {authority_.certificate.pem(), serverCert.pem(), pki::TestKey::shared(2).pem(),
                                   {{"sam", "s3cret"}}},
                                  &problem))
            << problem;

        // The exchange's private files go to a folder of this test's, so their removal shows.
        exchangeFolder_ = root().string() + "-tmp";
        fs::create_directories(exchangeFolder_);
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", exchangeFolder_.c_str(), 1);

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
        std::error_code ec;
        fs::remove_all(exchangeFolder_, ec);
        SimMacFixture::TearDown();
    }

    // A client identity in the login keychain, issued by `issuer`.
    platform::KeychainIdentityRef clientIdentity(const pki::TestAuthority& issuer, int keyIndex) {
        pki::CertificateOptions client;
        client.subject = {{"O", "Tornvale Test"}, {"CN", "alex@tornvale.test"}};
        client.extendedKeyUsage = "clientAuth";
        const pki::TestKey& key = pki::TestKey::shared(keyIndex);
        auto certificate = pki::makeCertificate(key, client, &issuer.certificate, &issuer.key);
        return addTestIdentity(platform::Keychain::login(), key, certificate, "alex");
    }

    bool associate(const platform::KeychainIdentityRef& identity, std::optional<std::string> user,
                   std::optional<std::string> password, std::optional<CWError>* error) {
        auto wifi = CWInterface::interfaceWithName("en0");
        auto found = wifi->scanForNetworksWithName("Tornvale Secure", error);
        if (found.empty()) return false;
        return wifi->associateToEnterpriseNetwork(found[0], identity, user, password, error);
    }

    bool exchangeFolderIsEmpty() const { return fs::is_empty(exchangeFolder_); }

    ScopedVirtualClock clock_;
    pki::TestAuthority authority_;
    peers::RadiusServer radius_;
    fs::path caFile_;
    std::string exchangeFolder_;
    std::optional<std::string> oldTmp_;
};

TEST_F(WiFiRadiusTests, EapTlsAcceptsAnIdentityOfTheServersCAAndRefusesAnother) {
    std::optional<CWError> error;
    EXPECT_TRUE(associate(clientIdentity(authority_, 1), std::nullopt, std::nullopt, &error))
        << (error ? error->description : "");
    EXPECT_EQ(CWInterface::interfaceWithName("en0")->ssid(), "Tornvale Secure");
    EXPECT_TRUE(exchangeFolderIsEmpty()) << "the exported key stays only for the exchange";

    auto stranger = pki::TestAuthority::make("Some Other CA", 3);
    EXPECT_FALSE(associate(clientIdentity(stranger, 4), std::nullopt, std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::WiFi::kCWEAPOLErr);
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
        std::optional<CWError> error;
        EXPECT_EQ(associate(nullptr, c.user, c.password, &error), c.accepted) << c.user << " / " << c.password;
        if (!c.accepted) {
            EXPECT_EQ(error ? error->code : 0, platform::WiFi::kCWEAPOLErr);
        }
        EXPECT_TRUE(exchangeFolderIsEmpty());
    }
    for (const auto& call : toolCalls()) EXPECT_EQ(call.dump().find("s3cret"), std::string::npos);
}
