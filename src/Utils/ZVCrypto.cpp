#include "Utils/ZVCrypto.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Utils/ZVBase64.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"

namespace {

std::mutex gAnchorMutex;
std::optional<std::string> gAnchorOverride;

// Frees every library object of one check, whatever way the check ends.
struct VerificationObjects {
    BIO* documentBio = nullptr;
    PKCS7* p7 = nullptr;
    BIO* certificateBio = nullptr;
    X509* certificate = nullptr;
    X509_STORE* store = nullptr;
    BIO* content = nullptr;
    ~VerificationObjects() {
        BIO_free(content);
        X509_STORE_free(store);
        X509_free(certificate);
        BIO_free(certificateBio);
        PKCS7_free(p7);
        BIO_free(documentBio);
    }
};

}  // namespace

std::optional<std::string> ZVCrypto::decryptPKCS7DataString(const std::string& document,
                                                            const std::string& certificatePem) {
    // Errors left by earlier, unrelated calls on this thread must not be reported as ours.
    ERR_clear_error();
    VerificationObjects objects;

    objects.documentBio = BIO_new_mem_buf(document.data(), static_cast<int>(document.size()));
    if (objects.documentBio) objects.p7 = d2i_PKCS7_bio(objects.documentBio, nullptr);

    if (!certificatePem.empty()) {
        objects.certificateBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
        if (objects.certificateBio)
            objects.certificate = PEM_read_bio_X509(objects.certificateBio, nullptr, nullptr, nullptr);
    }
    if (!objects.certificate) {
        ZVNSLog("Error loading certificate to X509 structure");
        return std::nullopt;
    }

    objects.store = X509_STORE_new();
    if (!objects.store || X509_STORE_add_cert(objects.store, objects.certificate) != 1) {
        ZVNSLog("Failed to add certificate to X509 store");
        return std::nullopt;
    }

    objects.content = BIO_new(BIO_s_mem());
    // A document that did not read as PKCS#7 fails here too, with the library's own error.
    int verified = objects.content ? PKCS7_verify(objects.p7, nullptr, objects.store, nullptr, objects.content, 0) : 0;
    if (verified != 1) {
        unsigned long code = ERR_get_error();
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
        ZVNSLog("error %ld", static_cast<long>(code));
        ERR_clear_error();
        return std::nullopt;
    }
    // The signed-data object holds its own copy of the content: free it before the content is
    // copied out, so no more than two copies of the document are alive at once.
    PKCS7_free(objects.p7);
    objects.p7 = nullptr;
    BIO_free(objects.documentBio);
    objects.documentBio = nullptr;
    char* bytes = nullptr;
    long length = BIO_get_mem_data(objects.content, &bytes);
    return std::string(bytes ? bytes : "", bytes ? static_cast<size_t>(length) : 0);
}

std::optional<std::string> ZVCrypto::decryptPKCS7DataStringWithDefaultCertificate(const std::string& document) {
    return decryptPKCS7DataString(document, trustAnchorCertificate());
}

std::string ZVCrypto::trustAnchorPath() {
    {
        std::lock_guard<std::mutex> guard(gAnchorMutex);
        if (gAnchorOverride) return *gAnchorOverride;
    }
    if (const char* env = std::getenv("ZV_TRUST_ANCHOR_PATH"); env && *env) return env;
    return platform::Bundle::resourcePath() + "/" + kTrustAnchorResourceName;
}

void ZVCrypto::setTrustAnchorPathOverride(std::optional<std::string> path) {
    std::lock_guard<std::mutex> guard(gAnchorMutex);
    gAnchorOverride = std::move(path);
}

std::string ZVCrypto::trustAnchorCertificate() {
    std::ifstream in(trustAnchorPath(), std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ZVCrypto::signatureUsingKeyRef(const std::vector<unsigned char>& data,
                                                          const platform::KeychainKeyRef& key) {
    if (!key) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecSignTransformCreate Failed: %@",
                        platform::KeychainStatusMessage(platform::KeychainStatus::param));
        return std::nullopt;
    }
    platform::KeychainBytes signature;
    platform::OSStatus status = platform::KeychainSign(*key, data, &signature);
    if (status != platform::KeychainStatus::success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecTransformExecute Failed: %@", platform::KeychainStatusMessage(status));
        return std::nullopt;
    }
    return ZVBase64::encode(signature);
}
