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

// A write-only BIO that appends to a string, so the verified content is written straight into
// the string handed back: no memory buffer that grows by copies, no copy at the end.
int appendWrite(BIO* bio, const char* data, int length) {
    auto* target = static_cast<std::string*>(BIO_get_data(bio));
    if (!target || length < 0) return -1;
    target->append(data, static_cast<size_t>(length));
    return length;
}

long appendControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int appendCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* appendMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "append to string");
        BIO_meth_set_write(m, appendWrite);
        BIO_meth_set_ctrl(m, appendControl);
        BIO_meth_set_create(m, appendCreate);
        return m;
    }();
    return method;
}

}  // namespace

std::optional<std::string> ZVCrypto::decryptPKCS7DataString(const std::string& document,
                                                            const std::string& certificatePem) {
    // Errors left by earlier, unrelated calls on this thread must not be reported as ours.
    ERR_clear_error();
    VerificationObjects objects;

    // Decoded where the bytes lie: the library's BIO reader would first copy the whole signed
    // document into a buffer of its own, grown piece by piece.
    const auto* der = reinterpret_cast<const unsigned char*>(document.data());
    objects.p7 = d2i_PKCS7(nullptr, &der, static_cast<long>(document.size()));
    if (!objects.p7) {
        // Bytes that are not signed data (a plain XML document, a damaged wrapper) go through the
        // BIO reader after all: its error, not the in-memory decoder's, is the one the log line
        // below reports for them. It reads no further than the object's header says.
        ERR_clear_error();
        objects.documentBio = BIO_new_mem_buf(document.data(), static_cast<int>(document.size()));
        if (objects.documentBio) objects.p7 = d2i_PKCS7_bio(objects.documentBio, nullptr);
    }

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

    // The content is never longer than the signed data that carries it.
    std::string content;
    content.reserve(document.size());
    objects.content = BIO_new(appendMethod());
    if (objects.content) BIO_set_data(objects.content, &content);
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
    // The content was written straight into the string (reserved at the signed data's size).
    return content;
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
