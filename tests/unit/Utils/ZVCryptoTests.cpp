/*
 * Signs a small document with the openssl tool and checks that ZVCrypto returns its exact bytes
 * only when the signature leads to the given trust certificate. Each test gets a fresh authority
 * from SetUp, issues signers from it and passes the DER wrapper to the verifying call as a string.
 * The failing cases expect nullopt together with a line in the log, so the tests read both the
 * return value and the log. OpenSSL keeps its errors in a queue, which is why one test clears that
 * queue around its own trial read.
 */
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVCrypto.h"

namespace {

// A document with CR LF line ends (the form S/MIME signing keeps as is) and bytes above 127, as a
// Mac OS Roman file holds them.
const std::string kDocument =
    "<?xml version=\"1.0\"?>\r\n<zelvaneResponse><name>Caf\x8E \xA5 Net</name></zelvaneResponse>\r\n";

class ZVCryptoTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        ca_ = pki::TestAuthority::make("Document Anchor", 0);
    }

    // Signs the document with the openssl tool ("cms" or "smime"), DER, content inside.
    std::string sign(const std::string& tool, const pki::TestKey& key, const pki::TestCertificate& cert,
                     const std::string& content = kDocument) {
        // The file names are fixed, so a second call overwrites the files of the first; the signed
        // bytes are returned as a string and stay valid after that.
        auto dir = root();
        pki::writeFile(dir / "in.xml", content);
        pki::writeFile(dir / "signer.pem", cert.pem());
        pki::writeFile(dir / "signer.key", key.pem());
        // EXPECT is used because ASSERT can only return from a function without a result. If
        // signing fails, the test is marked failed but carries on with whatever is read back.
        EXPECT_TRUE(pki::runOpenSSL({tool, "-sign", "-nodetach", "-outform", "DER", "-in", (dir / "in.xml").string(),
                                     "-signer", (dir / "signer.pem").string(), "-inkey", (dir / "signer.key").string(),
                                     "-out", (dir / "signed.der").string()}));
        pki::Bytes signedBytes = pki::readFile(dir / "signed.der");
        // Built from a pair of iterators, the string keeps zero bytes, which DER may contain.
        return std::string(signedBytes.begin(), signedBytes.end());
    }

    pki::TestAuthority ca_;
};

TEST_F(ZVCryptoTest, SignedDocumentsVerifyToTheirExactBytes) {
    auto [key, signer] = ca_.issueSigner("Document Signer");
    for (const char* tool : {"cms", "smime"}) {
        std::string wrapped = sign(tool, key, signer);
        EXPECT_EQ(ZVCrypto::decryptPKCS7DataString(wrapped, ca_.certificate.pem()), kDocument) << tool;
    }
    // Through the application's trust anchor, as the document loader calls it.
    pki::writeFile(root() / "anchor.pem", ca_.certificate.pem());
    // From here on the default-certificate call reads the anchor from this path, so the file is
    // written first.
    ZVCrypto::setTrustAnchorPathOverride((root() / "anchor.pem").string());
    EXPECT_EQ(ZVCrypto::pkcs7DecryptedStringWithDefaultCertificate(sign("cms", key, signer)), kDocument);
}

TEST_F(ZVCryptoTest, DocumentsThatMustNotBeTrustedGiveNilAndOneErrorLine) {
    auto [key, signer] = ca_.issueSigner("Document Signer");
    // The offset is -86400, a day's worth of seconds below zero, so the certificate has already
    // run out when it signs.
    auto [expiredKey, expiredSigner] = ca_.issueSigner("Expired Signer", 2, -24 * 3600);
    pki::TestAuthority otherCa = pki::TestAuthority::make("Other Anchor", 3);
    auto [otherKey, otherSigner] = otherCa.issueSigner("Other Signer", 4);

    std::string tampered = sign("cms", key, signer);
    // The content lies unencrypted inside the wrapper, so its text can be found there. Turning
    // "Net" into "Met" keeps the length, so the DER structure still parses and only the signature
    // check can object.
    size_t at = tampered.find("Net");
    ASSERT_NE(at, std::string::npos);
    tampered[at] = 'M';

    struct Case {
        const char* name;
        std::string document;
    };
    const Case cases[] = {
        {"tampered content", tampered},
        {"signer of another anchor", sign("cms", otherKey, otherSigner)},
        {"expired signer", sign("cms", expiredKey, expiredSigner)},
        {"plain XML", kDocument},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        // The log grows across the cases, so the count is taken before each call to show that this
        // one adds exactly one line.
        size_t linesBefore = logLines().size();
        EXPECT_EQ(ZVCrypto::decryptPKCS7DataString(c.document, ca_.certificate.pem()), std::nullopt) << c.name;
        auto lines = logLines();
        ASSERT_EQ(lines.size(), linesBefore + 1) << c.name;
        EXPECT_NE(lines.back().find("error "), std::string::npos) << c.name;
        // OpenSSL returns 0 when its error queue is empty, so "error 0" would mean that the cause
        // was lost.
        EXPECT_EQ(lines.back().find("error 0"), std::string::npos) << c.name << ": the library's own error is reported";
    }
}

// Bytes that are not signed data (the plain XML document the loader then parses, a cut-off
// wrapper) are reported with the error the library's BIO reader gives for them.
TEST_F(ZVCryptoTest, BytesThatAreNotSignedDataReportTheBioReadersError) {
    auto [key, signer] = ca_.issueSigner("Document Signer");
    std::string wrapped = sign("cms", key, signer);
    // Half of the wrapper starts like valid signed data but ends early, so the reader fails
    // further in than it does on the XML text.
    for (const std::string& bytes : {kDocument, wrapped.substr(0, wrapped.size() / 2)}) {
        // ERR_peek_error returns the oldest entry in the queue, so anything left from signing or
        // earlier calls has to go first.
        ERR_clear_error();
        BIO* in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
        PKCS7_free(d2i_PKCS7_bio(in, nullptr));
        BIO_free(in);
        const unsigned long expected = ERR_peek_error();
        // Cleared again so that ZVCrypto has to produce the error itself and cannot just pick up
        // the one left by this trial read.
        ERR_clear_error();
        ASSERT_NE(expected, 0u);

        EXPECT_EQ(ZVCrypto::decryptPKCS7DataString(bytes, ca_.certificate.pem()), std::nullopt);
        ASSERT_FALSE(logLines().empty());
        EXPECT_EQ(logLines().back(), "error " + std::to_string(expected));
    }
}

TEST_F(ZVCryptoTest, AnUnreadableTrustCertificateIsReportedAsSuch) {
    auto [key, signer] = ca_.issueSigner("Document Signer");
    std::string wrapped = sign("cms", key, signer);
    // The second value has a PEM header but no end line, so it fails even though it looks like a
    // certificate at first.
    for (const std::string& certificate : {std::string(), std::string("-----BEGIN CERTIFICATE-----\nxx\n")}) {
        EXPECT_EQ(ZVCrypto::decryptPKCS7DataString(wrapped, certificate), std::nullopt);
        EXPECT_TRUE(logContains("Error loading certificate to X509 structure"));
    }
    // A missing anchor file ends in nullopt too, although the document itself is properly signed.
    ZVCrypto::setTrustAnchorPathOverride((root() / "no-such-anchor.pem").string());
    EXPECT_EQ(ZVCrypto::decryptPKCS7DataStringWithDefaultCertificate(wrapped), std::nullopt);
}

TEST_F(ZVCryptoTest, TheCarriedTrustAnchorIsACertificateAuthority) {
    pki::Bytes pem = pki::readFile(std::string(ZV_SOURCE_DIR) + "/resources/" + ZVCrypto::kTrustAnchorResourceName);
    ASSERT_FALSE(pem.empty());
    // It reads as the trust certificate: a document it did not sign fails at verification,
    // not at loading the certificate.
    auto [key, signer] = ca_.issueSigner("Document Signer");
    EXPECT_EQ(ZVCrypto::decryptPKCS7DataString(sign("cms", key, signer), std::string(pem.begin(), pem.end())),
              std::nullopt);
    EXPECT_FALSE(logContains("Error loading certificate"));
    EXPECT_TRUE(logContains("error "));
}

}  // namespace
