/*
 * Builds RSA keys, X.509 certificates and PKCS#12 containers in memory with libcrypto, and reads
 * and writes the files tests need. Keys come from a pool filled from PEM fixtures or by
 * generation; makeCertificate ties a key to a subject and signs the result with that key or an
 * issuer's, and makePkcs12 packs key and certificate together. Keys and certificates sit in shared
 * pointers, so a copy refers to the same libcrypto object. The pool and the loaded providers last
 * for the whole process.
 */
#include "PkiTestAuthority.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace pki {
namespace {

// The memory returned by BIO_get_mem_data still belongs to the BIO, so it is copied here before
// the caller frees the BIO.
Bytes bioBytes(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return Bytes(data, data + n);
}

// Parses the value in the library's configuration syntax; ctx supplies the subject and issuer that
// "hash" and "keyid:always" are worked out from.
void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("test certificate extension: " + value);
    // The certificate stores its own copy, appended at the end (-1), so the local extension must
    // still be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// 40-bit RC2 lives in OpenSSL's legacy provider. Loading a provider explicitly turns off the
// automatic loading of the default one, so both are loaded by hand, once per process.
void loadLegacyProvider() {
    static std::once_flag once;
    std::call_once(once, [] {
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        std::atexit([] {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (standard) OSSL_PROVIDER_unload(standard);
        });
    });
}

}  // namespace

// Ready-made test keys (tests/fixtures/keychain) spare every test program the key generation;
// past the last fixture, keys are generated.
TestKey TestKey::fixtureKey(int index) {
    std::string path = std::string(ZV_SOURCE_DIR) + "/tests/fixtures/keychain/test-key-" + std::to_string(index) + ".pem";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        EVP_PKEY* raw = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        // A missing file and one without a readable key both fall through to generation.
        if (raw) {
            TestKey key;
            key.key_.reset(raw, EVP_PKEY_free);
            return key;
        }
    }
    return generate(2048);
}

TestKey TestKey::generate(int bits) {
    TestKey key;
    EVP_PKEY* raw = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (!raw) throw std::runtime_error("RSA key generation failed");
    key.key_.reset(raw, EVP_PKEY_free);
    return key;
}

// Fills the pool in order up to the index: a first request for 3 also makes 0, 1 and 2. The same
// index gives the same key for the rest of the process. The index must not be negative.
const TestKey& TestKey::shared(int index) {
    static std::mutex mutex;
    static std::deque<TestKey> pool;  // references stay valid as it grows
    std::lock_guard<std::mutex> guard(mutex);
    while (static_cast<int>(pool.size()) <= index) pool.push_back(fixtureKey(static_cast<int>(pool.size())));
    return pool[static_cast<size_t>(index)];
}

Bytes TestKey::pkcs1Der() const {
    // With a null output pointer the library allocates the buffer itself, which is why
    // OPENSSL_free releases it.
    unsigned char* out = nullptr;
    int n = i2d_PrivateKey(key_.get(), &out);  // the traditional (PKCS#1) form for RSA
    Bytes bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

Bytes TestKey::pkcs8Der() const {
    BIO* bio = BIO_new(BIO_s_mem());
    i2d_PKCS8PrivateKey_bio(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    Bytes bytes = bioBytes(bio);
    BIO_free(bio);
    return bytes;
}

std::string TestKey::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    Bytes bytes = bioBytes(bio);
    BIO_free(bio);
    return std::string(bytes.begin(), bytes.end());
}

// Takes over the caller's reference; the caller must not free the certificate afterwards.
TestCertificate::TestCertificate(X509* owned) : cert_(owned, X509_free) {}

Bytes TestCertificate::der() const {
    unsigned char* out = nullptr;
    int n = i2d_X509(cert_.get(), &out);
    Bytes bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

std::string TestCertificate::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_.get());
    Bytes bytes = bioBytes(bio);
    BIO_free(bio);
    return std::string(bytes.begin(), bytes.end());
}

std::string TestCertificate::sha1UpperHex() const {
    Bytes bytes = der();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(bytes.data(), bytes.size(), digest);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    // High half first: the byte 0xA7 becomes "A7", giving 40 characters without separators.
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The issuer supplies the issuer name and authority key identifier, issuerKey the signature, so
// the two must be passed together and match.
TestCertificate makeCertificate(const TestKey& subjectKey, const CertificateOptions& options,
                                const TestCertificate* issuer, const TestKey* issuerKey) {
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    Bytes serial = options.serial.empty() ? Bytes{1} : options.serial;
    BIGNUM* bn = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), options.notBeforeOffsetSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), options.notAfterOffsetSeconds);
    X509_NAME* name = X509_get_subject_name(cert);
    for (const auto& [field, value] : options.subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    // For a self-signed certificate this copies the subject name, so it has to follow the loop
    // that fills it.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->get()) : name);
    // The public key must be in place before the extensions, because the "hash" identifier is
    // computed from it.
    X509_set_pubkey(cert, subjectKey.get());

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer->get() : cert, cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_basic_constraints, options.isCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (options.isCA) addExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    else addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    if (options.subjectKeyIdentifier) addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // A self-signed certificate reads this identifier from its own subject key identifier, so that
    // one is added first, and without it this extension is left out.
    if (options.authorityKeyIdentifier && (issuer || options.subjectKeyIdentifier))
        addExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
    if (!options.extendedKeyUsage.empty()) addExtension(cert, &ctx, NID_ext_key_usage, options.extendedKeyUsage);
    if (!options.subjectAltNames.empty()) {
        std::string list;
        // {"email:a@b", "DNS:host"} becomes "email:a@b,DNS:host"; a comma inside an entry would
        // split it.
        for (const auto& entry : options.subjectAltNames) list += (list.empty() ? "" : ",") + entry;
        addExtension(cert, &ctx, NID_subject_alt_name, list);
    }
    // The signature covers everything set above, so signing comes last.
    X509_sign(cert, issuerKey ? issuerKey->get() : subjectKey.get(), EVP_sha256());
    return TestCertificate(cert);
}

TestAuthority TestAuthority::make(const std::string& commonName, int keyIndex) {
    TestAuthority ca;
    ca.key = TestKey::shared(keyIndex);
    CertificateOptions options;
    options.subject = {{"O", "Tornvale Test"}, {"CN", commonName}};
    options.isCA = true;
    options.notAfterOffsetSeconds = 10L * 365 * 24 * 3600;
    ca.certificate = makeCertificate(ca.key, options);
    return ca;
}

std::pair<TestKey, TestCertificate> TestAuthority::issueSigner(const std::string& commonName, int keyIndex,
                                                               long notAfterOffsetSeconds) const {
    TestKey signerKey = TestKey::shared(keyIndex);
    CertificateOptions options;
    options.subject = {{"O", "Tornvale Test"}, {"CN", commonName}};
    options.serial = {0x10, 0x01};
    options.notAfterOffsetSeconds = notAfterOffsetSeconds;
    // A negative offset asks for an expired certificate. With -86400 (one day ago) the start moves
    // to -2678400 (31 days ago); the default start of one hour ago would fall after the end.
    if (notAfterOffsetSeconds < 0) options.notBeforeOffsetSeconds = notAfterOffsetSeconds - 30L * 24 * 3600;
    options.extendedKeyUsage = "emailProtection";
    return {signerKey, makeCertificate(signerKey, options, &certificate, &key)};
}

Bytes makePkcs12(const TestKey& key, const TestCertificate& cert, const std::string& password,
                 const std::optional<std::string>& friendlyName, bool legacy) {
    loadLegacyProvider();
    // Zero leaves the choice of algorithm to the library.
    int keyAlg = legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : 0;
    int certAlg = legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : 0;
    PKCS12* p12 = PKCS12_create(password.c_str(), friendlyName ? friendlyName->c_str() : nullptr, key.get(),
                                cert.get(), nullptr, keyAlg, certAlg, 2048, 1, 0);
    if (!p12) throw std::runtime_error("PKCS12_create failed");
    // PKCS12_create has already added a MAC with its default digest; this replaces it with a SHA-1
    // one.
    if (legacy) PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, 1, EVP_sha1());
    unsigned char* out = nullptr;
    int n = i2d_PKCS12(p12, &out);
    Bytes bytes(out, out + n);
    OPENSSL_free(out);
    PKCS12_free(p12);
    return bytes;
}

bool runOpenSSL(const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> argv;
        // execvp wants writable strings, so the program name and arguments are copied into locals
        // that live until the exec.
        std::string program = "openssl";
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("openssl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as failure, as does 127, the code the child exits with
    // when openssl cannot be started.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Replaces any existing content; the parent folder must already exist, since the stream does not
// create it.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pki
