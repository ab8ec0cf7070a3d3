/*
 * Parses credentials.xml anew for each test and checks what the readers made of it: the credential
 * entries, TLS enrollment, certificate pinning and pre-authentication. The first action supplies
 * the two credential entries, and the second one supplies the pre-authentication settings. Because
 * the parse runs in SetUp, the log lines it writes are already there when a test body starts, and
 * two tests search them.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCertificatePinning.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVPinningCertificate.h"
#include "Model/Credentials/ZVPreAuth.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"

class ZVCredentialsParserTests : public SimMacFixture {
protected:
    // A fatal failure in SetUp makes googletest skip the test body. The bodies can therefore use
    // first, second and actions()[1] without checking again that they exist.
    void SetUp() override {
        SimMacFixture::SetUp();
        auto config = parseDocument(fixtureDocument("credentials.xml"));
        ASSERT_NE(config, nullptr);
        configuration = config->deviceConfigurations();
        ASSERT_EQ(configuration->actions().size(), 2u);
        auto action = std::dynamic_pointer_cast<ZVCredentialsAction>(configuration->actions()[0]);
        // The order of the conditions matters: the cast may give null and so may the credentials
        // list, and each is tested before it is used.
        ASSERT_TRUE(action && action->credentials() && action->credentials()->size() == 2u);
        first = (*action->credentials())[0];
        second = (*action->credentials())[1];
    }
    std::shared_ptr<ZVConfiguration> configuration;
    std::shared_ptr<ZVCredentials> first, second;
};

TEST_F(ZVCredentialsParserTests, ReadsTheEntryFields) {
    EXPECT_EQ(first->type(), 0u);  // no type attribute: user name and password
    EXPECT_EQ(first->uuid(), "U1");
    EXPECT_EQ(first->privateKeyNameMacOS(), "Tornvale Key");
    EXPECT_TRUE(first->tlsMode());
    EXPECT_TRUE(first->useRegEx());
    EXPECT_EQ(first->matchText(), "XihcdyspQGV4YW1wbGUk");
    EXPECT_EQ(first->replaceText(), "JDE=");
    EXPECT_EQ(first->domainName(), "CORP");
    EXPECT_EQ(first->pattern(), "p");
    EXPECT_FALSE(first->requiresPrompt());

    EXPECT_EQ(second->type(), ZVCredentialTypePreSharedKey);
    EXPECT_EQ(second->psk(), "s3cret");
    EXPECT_FALSE(second->requiresPrompt());  // "prompt" takes only "true"
    EXPECT_EQ(second->certificatePinning(), nullptr);
}

// Enrollment flags are read more loosely than the entry's "prompt": "Yes" counts as true here and
// " 0" as false, whereas "prompt" accepts just "true". Sharing one boolean reader between them
// would change what existing documents mean. Numbers stop at the first character that is not a
// digit, so "30days" gives 30.
TEST_F(ZVCredentialsParserTests, TLSEnrollmentUsesTheLenientBooleansAndLeadingIntegers) {
    auto enrollment = first->tlsEnrollment();
    ASSERT_NE(enrollment, nullptr);
    EXPECT_EQ(enrollment->url(), "https://enroll.example/api");
    EXPECT_EQ(enrollment->caIdentity(), "Tornvale CA");
    EXPECT_EQ(enrollment->webSSOUrl(), "https://sso.example");
    EXPECT_TRUE(enrollment->allowExistingCertificateReuse());  // "Yes"
    EXPECT_FALSE(enrollment->checkForRevocation());            // " 0"
    EXPECT_EQ(enrollment->minimalRemainingValidity(), 30);     // "30days"
    EXPECT_EQ(enrollment->protocol(), 2);
    EXPECT_EQ(enrollment->keySize(), 2048);
    EXPECT_EQ(enrollment->sanType(), 1);

    // An empty element still gives an enrollment with nothing set.
    auto empty = second->tlsEnrollment();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->url(), std::nullopt);
    EXPECT_TRUE(empty->caCertificates().empty());
}

TEST_F(ZVCredentialsParserTests, SecondPinningReplacesTheFirstAndItsBytesAreDecodedOnce) {
    auto pinning = first->certificatePinning();
    ASSERT_NE(pinning, nullptr);
    EXPECT_EQ(pinning->type(), 0);
    auto certificate = pinning->pinningCertificate();
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->alias(), "pin");
    EXPECT_EQ(certificate->fingerPrint(), "AB:CD");
    auto bytes = certificate->certificateData();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, (std::vector<unsigned char>{1, 2, 3, 4}));
    // This compares pointers, not contents. A second decoding would yield the same four bytes in
    // another buffer and fail here.
    EXPECT_EQ(certificate->certificateData(), bytes);  // the cached bytes, not a new decoding

    // Without stored data the result is null, not an empty vector, so callers have to test the
    // pointer before they read.
    ZVPinningCertificate withoutData;
    EXPECT_EQ(withoutData.certificateData(), nullptr);
}

// The switch stays as the document's text, and isEnabled compares it with "true" exactly. "True"
// differs in case and " true" by its leading space, so both leave pre-authentication off; the text
// is neither lowercased nor trimmed.
TEST_F(ZVCredentialsParserTests, PreAuthKeepsItsSwitchAsTextAndRunsOnlyForExactTrue) {
    auto preAuth = configuration->actions()[1]->preAuth();
    ASSERT_NE(preAuth, nullptr);
    EXPECT_EQ(preAuth->enable(), "True");
    EXPECT_FALSE(preAuth->isEnabled());
    EXPECT_EQ(preAuth->preauthURL(), "https://pre.example");
    // This line and the next were logged while SetUp parsed the document; the calls above do not
    // need to log anything.
    EXPECT_TRUE(logContains("The parsed enable value is True"));
    EXPECT_TRUE(logContains("The parsed URL value is https://pre.example"));

    ZVPreAuth exact;
    exact.setEnable(std::string("true"));
    EXPECT_TRUE(exact.isEnabled());
    exact.setEnable(std::string(" true"));
    EXPECT_FALSE(exact.isEnabled());
}

TEST_F(ZVCredentialsParserTests, PreSharedKeyNeverReachesTheLog) {
    // The key is known to have been parsed, since ReadsTheEntryFields gets this same text from
    // psk(). Each line logged since the fixture started is searched, and a failure prints the line
    // that leaked it.
    for (const auto& line : logLines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}
