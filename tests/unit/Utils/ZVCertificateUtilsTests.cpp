#include <gtest/gtest.h>

#include "PkiTestAuthority.h"
#include "Utils/ZVCertificateUtils.h"

namespace {

using U = ZVCertificateUtils;

pki::Bytes certificate(const pki::CertificateOptions& options) {
    return pki::makeCertificate(pki::TestKey::shared(0), options).der();
}

TEST(ZVCertificateUtils, NameFieldsTakeTheFirstEntryAndAreNilWhenAbsent) {
    pki::CertificateOptions full;
    full.subject = {{"O", "Tornvale"}, {"OU", "Staff"}, {"OU", "Second"}, {"CN", "alice \xC3\xA9"}};
    pki::Bytes der = certificate(full);
    EXPECT_EQ(U::subjectCommonNameForCertificateData(der), "alice \xC3\xA9");
    EXPECT_EQ(U::organizationUnitForCertificateData(der), "Staff");
    EXPECT_EQ(U::issuerCommonNameForCertificateData(der), "alice \xC3\xA9");  // self-signed

    pki::CertificateOptions bare;
    bare.subject = {{"O", "No Names"}};
    pki::Bytes noNames = certificate(bare);
    EXPECT_EQ(U::subjectCommonNameForCertificateData(noNames), std::nullopt);
    EXPECT_EQ(U::organizationUnitForCertificateData(noNames), std::nullopt);

    pki::CertificateOptions longName;
    longName.subject = {{"CN", std::string(64, 'x')}};
    EXPECT_EQ(U::subjectCommonNameForCertificateData(certificate(longName))->size(), 64u);

    pki::Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(U::subjectCommonNameForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::issuerCommonNameForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::organizationUnitForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::SANForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::serialNumberForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::certificateInfoForCertificateData(junk), std::nullopt);
}

TEST(ZVCertificateUtils, SubjectAltNameGivesTheLastOtherName) {
    const std::string upn = "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:";
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"email:alice@example.com", upn + "alice@corp.example"}, "alice@corp.example"},
        {{upn + "first@corp", "DNS:host.example", upn + "second@corp"}, "second@corp"},
        {{"email:only@example.com", "DNS:host"}, std::nullopt},
        {{}, std::nullopt},
        // Every otherName replaces the earlier text, whatever the type of its value.
        {{upn + "first@corp", "otherName:1.2.3.4;OCTETSTRING:octets"}, "octets"},
        {{upn + "first@corp", "otherName:1.2.3.4;INTEGER:65"}, "A"},
        {{upn + "first@corp", "otherName:1.2.3.4;IA5STRING:ia5 text"}, "ia5 text"},
        {{upn + "first@corp", "otherName:1.2.3.4;BOOLEAN:TRUE"}, ""},
        {{"otherName:1.2.3.4;NULL:", upn + "last@corp"}, "last@corp"},
    };
    for (const Case& c : cases) {
        pki::CertificateOptions options;
        options.subjectAltNames = c.names;
        EXPECT_EQ(U::SANForCertificateData(certificate(options)), c.expected) << c.names.size();
    }
}

TEST(ZVCertificateUtils, SerialNumberIsTheLibrarysUpperCaseHexInWholeBytes) {
    struct Case {
        pki::Bytes serial;
        std::string expected;
    };
    pki::Bytes sixteen(16, 0xAB);
    sixteen[0] = 0x7F;
    const Case cases[] = {
        {{0x01}, "01"},
        {{0x0A, 0x1B}, "0A1B"},
        {sixteen, "7F" + std::string() + "ABABABABABABABABABABABABABABAB"},
        {{0x00, 0x00, 0x12, 0x34}, "1234"},  // leading zero bytes give fewer digits
    };
    for (const Case& c : cases) {
        pki::CertificateOptions options;
        options.serial = c.serial;
        EXPECT_EQ(U::serialNumberForCertificateData(certificate(options)), c.expected);
    }
}

TEST(ZVCertificateUtils, InfoCarriesOrderedNamesExpiryAndKeyIdentifiersAsBytes) {
    pki::TestAuthority ca = pki::TestAuthority::make("Issuing CA", 1);
    pki::CertificateOptions options;
    options.subject = {{"O", "Tornvale"}, {"CN", "alice"}};
    options.notAfterOffsetSeconds = 40L * 24 * 3600;
    options.subjectAltNames = {"email:alice@example.com", "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:alice@corp"};
    options.serial = {0x0A, 0x1B};
    pki::TestCertificate leaf = pki::makeCertificate(pki::TestKey::shared(0), options, &ca.certificate, &ca.key);

    auto info = U::certificateInfoForCertificateData(leaf.der());
    auto caInfo = U::certificateInfoForCertificateData(ca.certificate.der());
    ASSERT_TRUE(info && caInfo);
    EXPECT_EQ(info->commonName, "alice");
    EXPECT_EQ(info->subjectName, (ZVDistinguishedName{{"2.5.4.10", "Tornvale"}, {"2.5.4.3", "alice"}}));
    // Renewal matches a CA by comparing its subject with the identity's issuer.
    EXPECT_EQ(info->issuerName, caInfo->subjectName);
    ASSERT_TRUE(info->authorityKeyIdentifier && caInfo->subjectKeyIdentifier);
    EXPECT_EQ(*info->authorityKeyIdentifier, *caInfo->subjectKeyIdentifier);
    EXPECT_EQ(info->authorityKeyIdentifier->size(), 20u);
    EXPECT_EQ(info->serialHex, "0A1B");
    ASSERT_TRUE(info->subjectAltName);
    EXPECT_EQ(info->subjectAltName->size(), 2u);
    EXPECT_EQ((*info->subjectAltName)[1], (std::pair<std::string, std::string>{"Other Name", "alice@corp"}));
    ASSERT_TRUE(info->invalidityDate);
    auto days = std::chrono::duration_cast<std::chrono::hours>(*info->invalidityDate - std::chrono::system_clock::now())
                    .count() / 24.0;
    EXPECT_NEAR(days, 40.0, 0.1);

    pki::CertificateOptions noSki;
    noSki.subjectKeyIdentifier = false;
    noSki.authorityKeyIdentifier = false;
    auto bare = U::certificateInfoForCertificateData(certificate(noSki));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->subjectKeyIdentifier);
    EXPECT_FALSE(bare->authorityKeyIdentifier);
    EXPECT_FALSE(bare->subjectAltName);
}

}  // namespace
