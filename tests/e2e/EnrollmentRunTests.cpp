#include <gtest/gtest.h>

#include <openssl/x509.h>

#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/ZVActionsContext.h"
#include "SignedSampleRunFixture.h"
#include "ReportingService.h"
#include "Utils/ZVKeychainUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUUID[] = "5E2B7C1A-8D3F-4A6B-9C0E-1F2A3B4C5D6E";

}  // namespace

// The signed sample document, whose credentials action enrolls the demo user, run through the
// whole wizard against the organization's services.
class EnrollmentRunTest : public SignedSampleRunFixture {};

TEST_F(EnrollmentRunTest, TheTypedCredentialsBecomeAnIdentityOfThePeersCAInTheLoginKeychain) {
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver));
    EXPECT_NE(sampleDocument().find("<URL>" + enrollmentURL() + "</URL>"), std::string::npos)
        << "the sample's enrollment URL names the peers";

    // The welcome page, then the credentials prompt: the user types the login and password.
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3)))
        << driver.failure();
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));

    // The identity, labelled as this client labels its keys, issued by the peers' authority.
    std::vector<ZVIdentityDictionaryPtr> identities;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA(kSampleLogin) + " - ",
                                                  std::nullopt),
              0);
    ASSERT_EQ(identities.size(), 1u);
    std::vector<unsigned char> der = identities[0]->certificateData();
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509_verify(certificate, X509_get0_pubkey(peers().authority().intermediate().get())), 1);
    X509_free(certificate);
    auto entry = ZVActionsContext::sharedContext().credentialsForUUID(kUUID);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->identity, nullptr);
    EXPECT_EQ(entry->commonName, kSampleLogin);

    // The enrollment-success report stands in the peers' record beside the device report.
    bool enrollmentReported = false;
    for (const auto& request : peers().record().requestsTo(peers::ReportingService::kJsonEndpoint)) {
        auto report = nlohmann::json::parse(request.body);
        if (report.value("type", "") != "eventReport") continue;
        const auto& event = report["deviceEvents"][0];
        enrollmentReported = enrollmentReported || (event["action"]["errorCode"] == 2300 &&
                                                    event["action"]["type"] == 23);
    }
    EXPECT_TRUE(enrollmentReported);
    auto enrolls = peers().record().requestsTo(peers::EnrollmentService::kEndpoint);
    ASSERT_EQ(enrolls.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(enrolls[0].body)["identity"], kSampleLogin);

    // No secret in the log.
    EXPECT_TRUE(logContains("Using label:Tornvale Vantrel - "));
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(kSamplePassword), std::string::npos) << line;
        EXPECT_EQ(line.find("\"challenge\""), std::string::npos) << line;
    }
}
