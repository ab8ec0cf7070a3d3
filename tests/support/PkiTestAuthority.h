#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Certificate authorities, keys, certificates and PKCS#12 files made at run time for tests, so
// no test depends on a key or certificate checked into the repository.
namespace pki {

using Bytes = std::vector<unsigned char>;

class TestKey {
public:
    // A new RSA key. Generation is slow, so tests that only need "some key" take a shared one.
    static TestKey generate(int bits = 2048);
    static const TestKey& shared(int index);  // a small pool of 2048-bit keys per test program

    EVP_PKEY* get() const { return key_.get(); }
    Bytes pkcs1Der() const;  // RSAPrivateKey
    Bytes pkcs8Der() const;  // unencrypted PrivateKeyInfo
    std::string pem() const;

private:
    static TestKey fixtureKey(int index);
    std::shared_ptr<EVP_PKEY> key_;
};

struct CertificateOptions {
    // Subject entries by short name ("CN", "OU", "O", ...), in order.
    std::vector<std::pair<std::string, std::string>> subject = {{"CN", "Test Certificate"}};
    // The serial number as big-endian bytes (empty: 1).
    Bytes serial;
    long notBeforeOffsetSeconds = -3600;
    long notAfterOffsetSeconds = 365L * 24 * 3600;
    bool isCA = false;
    // subjectAltName entries in order, in the library's configuration syntax:
    // "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:alice@example.com", "email:a@b", "DNS:host".
    std::vector<std::string> subjectAltNames;
    bool subjectKeyIdentifier = true;
    bool authorityKeyIdentifier = true;
    std::string extendedKeyUsage;  // e.g. "emailProtection,clientAuth"; empty: none
};

class TestCertificate {
public:
    TestCertificate() = default;
    explicit TestCertificate(X509* owned);

    X509* get() const { return cert_.get(); }
    Bytes der() const;
    std::string pem() const;
    std::string sha1UpperHex() const;
    explicit operator bool() const { return cert_ != nullptr; }

private:
    std::shared_ptr<X509> cert_;
};

// Issues a certificate for subjectKey, signed by issuerKey (self-signed when issuer is absent).
TestCertificate makeCertificate(const TestKey& subjectKey, const CertificateOptions& options,
                                const TestCertificate* issuer = nullptr, const TestKey* issuerKey = nullptr);

// A certificate authority with its key, and signers issued by it.
struct TestAuthority {
    TestKey key;
    TestCertificate certificate;

    static TestAuthority make(const std::string& commonName, int keyIndex = 0);
    // A leaf certificate fit for signing documents (S/MIME signing use).
    std::pair<TestKey, TestCertificate> issueSigner(const std::string& commonName, int keyIndex = 1,
                                                    long notAfterOffsetSeconds = 365L * 24 * 3600) const;
};

// A PKCS#12 with the key and certificate. legacy: the algorithms older libraries choose by default
// (triple-DES key bag, 40-bit RC2 certificate bag, SHA-1 MAC); otherwise the library's defaults.
Bytes makePkcs12(const TestKey& key, const TestCertificate& cert, const std::string& password,
                 const std::optional<std::string>& friendlyName, bool legacy = true);

// Runs the openssl command-line tool with the arguments; true when it exits with 0.
bool runOpenSSL(const std::vector<std::string>& args);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
Bytes readFile(const std::filesystem::path& path);

}  // namespace pki
