/*
 * Makes the key pair and certificate request for an enrollment, then stores the key with the
 * issued certificate. extraParams creates both in memory and returns the request as Base64; later
 * one of the two allocImport methods joins keyPair_ with the certificate and returns the label it
 * used. The import must use the same object and the pair of the request that was answered, because
 * each extraParams call that does not reuse a certificate replaces the pair. Neither import drops
 * the pair: freeParams, the destructor or the next key generation does.
 */
#include "Requests/ZVSCEPRequest.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <mutex>

#include "Utils/ZVBase64.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Keychain.h"
#include "platform/KeychainStatus.h"

namespace {

// The first i2d call only measures and the second writes. It also advances the pointer it is
// given, hence the separate cursor.
std::optional<std::vector<unsigned char>> derOfRequest(X509_REQ* request) {
    int length = i2d_X509_REQ(request, nullptr);
    if (length <= 0) return std::nullopt;
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    if (i2d_X509_REQ(request, &cursor) != length) return std::nullopt;
    return der;
}

// The old PKCS#12 algorithms (RC2-40) live in the legacy provider; the default one stays loaded
// beside it for everything else.
OSSL_LIB_CTX* makeLegacyContext() {
    // Built once, on first use, and kept for the life of the process. A failed load is kept too,
    // so later calls get null without another try.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (!made) return made;
        // Loading any provider explicitly turns off OpenSSL's automatic default one, so both must
        // be named here.
        if (!OSSL_PROVIDER_load(made, "default") || !OSSL_PROVIDER_load(made, "legacy")) {
            OSSL_LIB_CTX_free(made);
            return static_cast<OSSL_LIB_CTX*>(nullptr);
        }
        return made;
    }();
    return context;
}

}  // namespace

OSSL_LIB_CTX* ZVSCEPRequest::legacyLibraryContext() {
    return makeLegacyContext();
}

std::string ZVSCEPRequest::requestType() const {
    // A certificate list that is present but empty still means "enroll".
    return values_.clientCertificates && !values_.clientCertificates->empty() ? "renew" : "enroll";
}

bool ZVSCEPRequest::makeKeyPairAndRequest() {
    // Drops an earlier pair first, so a failure below leaves both members null instead of an
    // outdated key.
    freeParams();
    EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    BIGNUM* exponent = BN_new();
    // The chain stops at the first failing step. The set1 call copies the exponent, so it is freed
    // here on success and failure alike.
    bool made = keyContext && exponent && BN_set_word(exponent, RSA_F4) == 1 && EVP_PKEY_keygen_init(keyContext) == 1 &&
                EVP_PKEY_CTX_set_rsa_keygen_bits(keyContext, 2048) == 1 &&
                EVP_PKEY_CTX_set1_rsa_keygen_pubexp(keyContext, exponent) == 1 &&
                EVP_PKEY_keygen(keyContext, &key) == 1;
    BN_free(exponent);
    EVP_PKEY_CTX_free(keyContext);
    if (!made || !key) {
        EVP_PKEY_free(key);
        ZVUtils::TVLLOG(MyTNLogLevelError, "Could not generate the RSA key");
        return false;
    }

    X509_REQ* request = X509_REQ_new();
    X509_NAME* subject = X509_NAME_new();
    const std::string identity = values_.identity.value_or("");
    // A UTF8String has no upper size bound, so an empty or a long login still gives the subject.
    made = request && subject && X509_REQ_set_version(request, 0) == 1 && X509_REQ_set_pubkey(request, key) == 1 &&
           X509_NAME_add_entry_by_NID(subject, NID_commonName, V_ASN1_UTF8STRING,
                                      reinterpret_cast<const unsigned char*>(identity.data()),
                                      static_cast<int>(identity.size()), -1, 0) == 1 &&
           X509_REQ_set_subject_name(request, subject) == 1 && X509_REQ_sign(request, key, EVP_sha1()) > 0;
    // The request took its own copy of the name, so this one is freed on both paths.
    X509_NAME_free(subject);
    if (!made) {
        X509_REQ_free(request);
        EVP_PKEY_free(key);
        ZVUtils::TVLLOG(MyTNLogLevelError, "Could not create the certificate request");
        return false;
    }
    // The members take ownership only after every step succeeded, so they are either both set or
    // both null.
    keyPair_ = key;
    request_ = request;
    X509_REQ_print_fp(stdout, request_);
    return true;
}

std::optional<nlohmann::ordered_json> ZVSCEPRequest::extraParams() {
    // An inner pair that starts with a string makes this an object with one key, not a nested
    // array.
    nlohmann::ordered_json params = {{"certificateRequests", nlohmann::ordered_json::array()}};
    // Reuse makes no key, so an import after it has a key only if an earlier call left one.
    if (values_.reuseCertificate) return params;
    if (!makeKeyPairAndRequest()) return std::nullopt;
    std::optional<std::vector<unsigned char>> der = derOfRequest(request_);
    if (!der) {
        // A request that cannot be encoded is never sent, so its key is dropped as well.
        freeParams();
        return std::nullopt;
    }
    params["certificateRequests"].push_back(ZVBase64::encode(*der));
    return params;
}

std::string ZVSCEPRequest::keyLabel(const std::optional<std::string>& keyName, const std::string& login) {
    std::string sha = ZVKeychainUtils::calculateSHA(login);
    // A fresh UUID keeps labels apart even when the same login enrolls again under the same key
    // name.
    std::string uuid = ZVExtensions::randomUUID();
    // The key name is the document's text: joined as it is, never used as a format.
    if (keyName) return *keyName + " - " + sha + " - " + uuid;
    return ZVStringWithFormat(ZVKeychainLabelFormat, sha, uuid);
}

std::optional<std::string> ZVSCEPRequest::allocImportKeyPair(const std::vector<unsigned char>& certificate,
                                                             const std::string& identity,
                                                             const std::optional<std::string>& keyName) {
    if (!keyPair_) return std::nullopt;
    // A certificate that does not parse would leave the key alone in the keychain.
    const unsigned char* cursor = certificate.data();
    // This parse is only a check: the result is freed at once and the original bytes are what gets
    // stored. d2i moves the cursor, not the vector's data.
    X509* parsed = certificate.empty() ? nullptr : d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size()));
    X509_free(parsed);
    if (!parsed) {
        ZVNSLog("importPrivateKeyWithCertificate: import Failed: %@",
                platform::KeychainStatusMessage(platform::KeychainStatus::param));
        return std::nullopt;
    }
    std::vector<unsigned char> privateDER, publicDER;
    {
        // A null pointer makes i2d allocate the buffer, which then belongs to this code. The
        // private key's buffer is wiped as it is freed; the public one needs no wiping.
        unsigned char* bytes = nullptr;
        int length = i2d_PrivateKey(keyPair_, &bytes);  // PKCS#1 RSAPrivateKey for an RSA key
        if (length <= 0) return std::nullopt;
        privateDER.assign(bytes, bytes + length);
        OPENSSL_clear_free(bytes, static_cast<size_t>(length));
        // Must be null again, or i2d would write to the freed buffer instead of allocating a new
        // one.
        bytes = nullptr;
        length = i2d_PUBKEY(keyPair_, &bytes);
        if (length <= 0) {
            OPENSSL_cleanse(privateDER.data(), privateDER.size());
            return std::nullopt;
        }
        publicDER.assign(bytes, bytes + length);
        OPENSSL_free(bytes);
    }
    std::string label = keyLabel(keyName, identity);
    // The key, its label and its certificate land in one transaction: a certificate that cannot
    // be stored takes the key back with it, so no half identity stays.
    platform::KeychainWriteScope writes(platform::Keychain::loginKeychainPath());
    platform::OSStatus status = ZVKeychainUtils::savePrivateKeyWithLabel(
        label, privateDER, static_cast<int>(privateDER.size()), publicDER, std::nullopt);
    // Wiped right after the save, whether it worked or not, so no later return leaves the plain
    // key in this vector.
    OPENSSL_cleanse(privateDER.data(), privateDER.size());
    if (status == platform::KeychainStatus::success)
        status = ZVKeychainUtils::saveCertificateWithLabel(std::nullopt, certificate, std::nullopt);
    // Commit runs only when both saves succeeded, and its own status decides whether a label is
    // returned.
    if (status == platform::KeychainStatus::success) status = writes.commit();
    if (status != platform::KeychainStatus::success) {
        ZVNSLog("importPrivateKeyWithCertificate: import Failed: %@", platform::KeychainStatusMessage(status));
        return std::nullopt;
    }
    return label;
}

std::optional<std::vector<unsigned char>> ZVSCEPRequest::pkcs12Data(EVP_PKEY* key, X509* certificate,
                                                                    const std::string& password,
                                                                    const std::string& friendlyName) {
    OSSL_LIB_CTX* context = legacyLibraryContext();
    if (!context || !key || !certificate) return std::nullopt;
    // An empty password goes as null to both the encryption and the MAC. PKCS#12 derives different
    // keys from null and from "", so the two steps must agree.
    const char* pass = password.empty() ? nullptr : password.c_str();
    // The -1 tells OpenSSL to leave out the MAC; PKCS12_set_mac below adds it with SHA-1 and one
    // iteration, while the 2048 applies to the encryption of the bags.
    PKCS12* bundle = PKCS12_create_ex(pass, friendlyName.c_str(), key, certificate, nullptr,
                                      NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                                      2048, -1, 0, context, nullptr);
    if (!bundle) return std::nullopt;
    std::optional<std::vector<unsigned char>> der;
    if (PKCS12_set_mac(bundle, pass, -1, nullptr, 0, 1, EVP_sha1()) == 1) {
        unsigned char* bytes = nullptr;
        int length = i2d_PKCS12(bundle, &bytes);
        // On failure der stays empty, and the bundle is still freed below.
        if (length > 0) der.emplace(bytes, bytes + length);
        OPENSSL_free(bytes);
    }
    PKCS12_free(bundle);
    return der;
}

std::optional<std::string> ZVSCEPRequest::allocImportPkcs12WithPassword(const std::vector<unsigned char>& certificate,
                                                                        const std::string& identity,
                                                                        const std::string& password,
                                                                        const std::optional<std::string>& keyName) {
    // Made before the import because the same label is the friendly name inside the bundle and the
    // value returned to the caller.
    std::string label = keyLabel(keyName, identity);
    const unsigned char* cursor = certificate.data();
    X509* parsed = certificate.empty() ? nullptr : d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size()));
    bool imported = false;
    if (parsed && keyPair_) {
        std::optional<std::vector<unsigned char>> bundle = pkcs12Data(keyPair_, parsed, password, label);
        if (bundle) {
            ZVErrorPtr error;
            // An import that reports success but also sets an error counts as failed.
            imported = ZVKeychainUtils::importP12Data(*bundle, password, &error) && !error;
            if (error) ZVNSLog("Import public/private key failed: %@", error);
            OPENSSL_cleanse(bundle->data(), bundle->size());
        }
    }
    X509_free(parsed);
    if (!imported) {
        ZVNSLog("pkcs12WithCertificateData: import Failed");
        return std::nullopt;
    }
    return label;
}

// Can be called repeatedly or with nothing made: the OpenSSL free functions accept null, and the
// members are reset so that the destructor does not free them twice.
void ZVSCEPRequest::freeParams() {
    X509_REQ_free(request_);
    request_ = nullptr;
    EVP_PKEY_free(keyPair_);
    keyPair_ = nullptr;
}
