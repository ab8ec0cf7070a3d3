#include "platform/TrustStore.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "KeychainCrypto.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"

namespace platform::TrustStore {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string pemOfDer(const KeychainBytes& der) {
    simmac::keychain::X509Ptr cert = simmac::keychain::parseCertificate(der);
    if (!cert) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert.get());
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

// A trust setting makes its certificate an HTTPS anchor when it trusts it as a root, for every
// policy or for SSL among them.
bool trustsForSSL(const KeychainTrustSetting& setting) {
    if (setting.result != "trustRoot" && setting.result != "trustAsRoot") return false;
    return setting.policies.empty() ||
           std::find(setting.policies.begin(), setting.policies.end(), "ssl") != setting.policies.end();
}

// The System keychain is looked at only when it exists: asking must not create it.
std::string systemKeychainAnchors() {
    if (!std::filesystem::exists(Paths::resolve(Keychain::systemKeychainPath()))) return {};
    std::shared_ptr<Keychain> keychain = Keychain::system();
    if (!keychain) return {};
    std::string pem;
    for (const auto& setting : keychain->trustSettings()) {
        if (!trustsForSSL(setting)) continue;
        if (KeychainCertificateRef cert = keychain->certificateWithSHA1(setting.certificateSHA1))
            pem += pemOfDer(cert->der);
    }
    return pem;
}

}  // namespace

std::string systemRootsPath() {
    return "/System/Library/Keychains/SystemRootCertificates.pem";
}

std::string trustedRootsPEM() {
    std::string pem = readFile(Paths::resolve(systemRootsPath()));
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    return pem + systemKeychainAnchors();
}

}  // namespace platform::TrustStore
