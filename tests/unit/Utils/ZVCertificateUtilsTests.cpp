/*
 * Checks the certificate readers on certificates made on the spot by the test authority. Each test
 * sets options, builds the DER bytes and passes them to the static readers, which give an empty
 * optional when a field is missing or the bytes are no certificate. The info reader gathers in one
 * pass what the single readers return one by one, and the last test compares it with OpenSSL's own
 * full parse.
 */
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>

#include "PkiTestAuthority.h"
#include "Utils/ZVCertificateUtils.h"

namespace {

using U = ZVCertificateUtils;

// No issuer is passed, so the certificate is self-signed. All callers share one test key, which
// saves making a new one each time.
pki::Bytes certificate(const pki::CertificateOptions& options) {
    return pki::makeCertificate(pki::TestKey::shared(0), options).der();
}

TEST(ZVCertificateUtils, NameFieldsTakeTheFirstEntryAndAreNilWhenAbsent) {
    pki::CertificateOptions full;
    // The second OU must be ignored, and the accented letter must come back as the same two UTF-8
    // bytes.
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
    // 64 characters must come back whole; a 64-byte buffer that also holds a terminator would lose
    // the last one.
    longName.subject = {{"CN", std::string(64, 'x')}};
    EXPECT_EQ(U::subjectCommonNameForCertificateData(certificate(longName))->size(), 64u);

    // Too short to be a certificate. Each reader must answer with an empty optional and must not
    // crash.
    pki::Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(U::subjectCommonNameForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::issuerCommonNameForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::organizationUnitForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::SANForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::serialNumberForCertificateData(junk), std::nullopt);
    EXPECT_EQ(U::certificateInfoForCertificateData(junk), std::nullopt);
}

TEST(ZVCertificateUtils, SubjectAltNameGivesTheLastOtherName) {
    // Prefix in OpenSSL's extension syntax: the object id of the other name, then the type of its
    // value.
    const std::string upn = "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:";
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> expected;
    };
    // An expected nullopt means there is no other name at all, while an empty string means the
    // last one has a value that gives no text. The value's content bytes are taken as they are, so
    // the integer 65 reads as "A".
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
    // Clears the top bit of the first byte, so the serial is a positive number that fills exactly
    // 16 bytes and gives 32 digits.
    sixteen[0] = 0x7F;
    // Digits come in pairs, so 1 gives "01" and the zero in front of A is kept.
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
    // Signed by the CA, so the issuer fields differ from the subject, unlike in the self-signed
    // certificates of the other tests.
    pki::TestCertificate leaf = pki::makeCertificate(pki::TestKey::shared(0), options, &ca.certificate, &ca.key);

    auto info = U::certificateInfoForCertificateData(leaf.der());
    auto caInfo = U::certificateInfoForCertificateData(ca.certificate.der());
    ASSERT_TRUE(info && caInfo);
    EXPECT_EQ(info->commonName, "alice");
    // Names are lists of object id and value in the order of the certificate, O before CN here, so
    // the order counts in a comparison.
    EXPECT_EQ(info->subjectName, (ZVDistinguishedName{{"2.5.4.10", "Tornvale"}, {"2.5.4.3", "alice"}}));
    // Renewal matches a CA by comparing its subject with the identity's issuer.
    EXPECT_EQ(info->issuerName, caInfo->subjectName);
    ASSERT_TRUE(info->authorityKeyIdentifier && caInfo->subjectKeyIdentifier);
    EXPECT_EQ(*info->authorityKeyIdentifier, *caInfo->subjectKeyIdentifier);
    // The identifier is raw bytes, 20 of them; as hex text it would be 40 characters.
    EXPECT_EQ(info->authorityKeyIdentifier->size(), 20u);
    EXPECT_EQ(info->serialHex, "0A1B");
    ASSERT_TRUE(info->subjectAltName);
    EXPECT_EQ(info->subjectAltName->size(), 2u);
    // Entries keep the order in which they were given: the email first, then the other name.
    EXPECT_EQ((*info->subjectAltName)[1], (std::pair<std::string, std::string>{"Other Name", "alice@corp"}));
    ASSERT_TRUE(info->invalidityDate);
    auto days = std::chrono::duration_cast<std::chrono::hours>(*info->invalidityDate - std::chrono::system_clock::now())
                    .count() / 24.0;
    // The cast drops the part of an hour, so 40 days less a moment become 959 hours, or 39.96
    // days. The tolerance of 0.1 day is 2.4 hours and covers that.
    EXPECT_NEAR(days, 40.0, 0.1);

    // Without the extensions the fields must be empty optionals, so callers have to test them
    // before use.
    pki::CertificateOptions noSki;
    noSki.subjectKeyIdentifier = false;
    noSki.authorityKeyIdentifier = false;
    auto bare = U::certificateInfoForCertificateData(certificate(noSki));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->subjectKeyIdentifier);
    EXPECT_FALSE(bare->authorityKeyIdentifier);
    EXPECT_FALSE(bare->subjectAltName);
}

// The readers read certificates without decoding their public keys (the slow part of the
// library's full parse): they must take and refuse exactly what the full parse does, and read the
// same fields from what they take.
TEST(ZVCertificateUtils, ReadersTakeWhatTheFullParseTakesWithoutDecodingTheKey) {
    pki::CertificateOptions options;
    options.subject = {{"O", "Tornvale"}, {"CN", "alice"}};
    pki::TestCertificate leaf = pki::makeCertificate(pki::TestKey::shared(0), options);
    pki::Bytes der = leaf.der();
    // The key inside its BIT STRING no longer reads as an RSA key.
    pki::Bytes badKey = der;
    const ASN1_BIT_STRING* keyBits = X509_get0_pubkey_bitstr(leaf.get());
    // Finds the key by its bytes inside the encoding, so the change after it hits the key and
    // leaves the lengths around it intact. The bits belong to leaf, which must stay alive during
    // the search.
    auto at = std::search(badKey.begin(), badKey.end(), keyBits->data, keyBits->data + keyBits->length);
    ASSERT_NE(at, badKey.end());
    *at = 0x04;
    pki::Bytes trailing = der;
    trailing.insert(trailing.end(), {0x00, 0x00});
    // The first three are taken and the last three refused. Trailing bytes do no harm, because
    // d2i_X509 stops at the end of the certificate.
    const std::pair<const char*, pki::Bytes> cases[] = {
        {"whole", der},
        {"trailing bytes", trailing},
        {"key that is not a key", badKey},
        {"last byte missing", pki::Bytes(der.begin(), der.end() - 1)},
        {"cut in the signed part", pki::Bytes(der.begin(), der.begin() + static_cast<long>(der.size() / 2))},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // d2i_X509 moves the pointer it is given, so it gets a copy and not the start of the data.
        // Empty input skips the call, as data() may then be null.
        const unsigned char* p = bytes.data();
        X509* full = bytes.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
        auto info = U::certificateInfoForCertificateData(bytes);
        // The full parse sets the expected result for each case, so the table need not state one.
        EXPECT_EQ(info.has_value(), full != nullptr);
        if (full && info) {
            // With a null buffer the function allocates the line itself, and it must be released
            // with OPENSSL_free.
            char* line = X509_NAME_oneline(X509_get_subject_name(full), nullptr, 0);
            EXPECT_EQ(info->summary, line);
            EXPECT_EQ(info->summary, U::summaryForCertificateData(bytes));
            OPENSSL_free(line);
            EXPECT_EQ(info->commonName, "alice");
            EXPECT_EQ(info->serialHex, U::serialNumberForCertificateData(bytes));
        }
        // Accepts null, so the refused cases need no check of their own.
        X509_free(full);
    }
}

}  // namespace
