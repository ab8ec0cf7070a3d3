#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Requests/ZVBaseAPIActionRequest.h"

// The "enroll" / "renew" request: on its first body it makes a new RSA 2048 key pair and a
// PKCS#10 request for CN=<identity> signed with SHA-1 (unless an existing certificate is reused),
// and after the answer it imports the key with the issued certificate into the login keychain.
// The key lives in memory only until the import or freeParams.
class ZVSCEPRequest : public ZVBaseAPIActionRequest {
public:
    using ZVBaseAPIActionRequest::ZVBaseAPIActionRequest;
    ~ZVSCEPRequest() override { freeParams(); }

    std::string requestType() const override;
    std::string requestVersion() const override { return "1.3"; }
    // {"certificateRequests": [] } when reusing, else [Base64 of the DER request]; nil when the key
    // or the request cannot be made (the body then cannot be built).
    std::optional<nlohmann::ordered_json> extraParams() override;

    // From 10.12: the private key (PKCS#1) and then the certificate stored in the keychain.
    std::optional<std::string> allocImportKeyPair(const std::vector<unsigned char>& certificate,
                                                  const std::string& identity,
                                                  const std::optional<std::string>& keyLabel);
    // Before 10.12: a PKCS#12 of the key and the certificate imported with the given password.
    std::optional<std::string> allocImportPkcs12WithPassword(const std::vector<unsigned char>& certificate,
                                                             const std::string& identity, const std::string& password,
                                                             const std::optional<std::string>& keyLabel);
    void freeParams();

    // "<key name> - <SHA-1 of the login> - <UUID>", or "Tornvale Vantrel - ..." without a key name.
    static std::string keyLabel(const std::optional<std::string>& keyName, const std::string& login);

    X509_REQ* request() const { return request_; }
    EVP_PKEY* keyPair() const { return keyPair_; }

    // The PKCS#12 (DER) the import before 10.12 hands over: 3DES key bag, RC2-40 certificate bag,
    // 2048 iterations, SHA-1 MAC; nil on failure.
    static std::optional<std::vector<unsigned char>> pkcs12Data(EVP_PKEY* key, X509* certificate,
                                                                const std::string& password,
                                                                const std::string& friendlyName);

    // Default and legacy algorithms (RC2-40, MD4) together; nil when they cannot be loaded.
    static struct ossl_lib_ctx_st* legacyLibraryContext();

private:
    bool makeKeyPairAndRequest();
    X509_REQ* request_ = nullptr;
    EVP_PKEY* keyPair_ = nullptr;
};
