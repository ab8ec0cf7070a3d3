#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

// The signed configuration document: the document normally travels as a PKCS#7 signed-data
// object, checked here against the one trust-anchor certificate the application carries, and the
// signed content handed back byte for byte. (The operation names say "decrypt"; nothing is
// deciphered: the signature is verified and the content extracted.)
//
// Also the proof-of-possession signature made with a keychain key.
class ZVCrypto {
public:
    ZVCrypto() = delete;

    // The signed content, or nil when the document is not signed data, the trust certificate does
    // not read, or the signature, the signer's chain to the certificate or its validity fails.
    // The document is carried as its file's bytes, one character per byte.
    static std::optional<std::string> decryptPKCS7DataString(const std::string& document,
                                                             const std::string& certificatePem);
    // The same against the application's trust anchor.
    static std::optional<std::string> decryptPKCS7DataStringWithDefaultCertificate(const std::string& document);
    // The string extension's form: the text itself is the document.
    static std::optional<std::string> pkcs7DecryptedStringWithDefaultCertificate(const std::string& document) {
        return decryptPKCS7DataStringWithDefaultCertificate(document);
    }

    // The trust anchor: a PEM certificate carried as a bundle resource. Its path is a setting:
    // the override (tests, the demo), else the environment variable ZV_TRUST_ANCHOR_PATH, else the
    // bundle's resource kTrustAnchorResourceName.
    static constexpr const char* kTrustAnchorResourceName = "DocumentTrustAnchor.pem";
    static std::string trustAnchorPath();
    static void setTrustAnchorPathOverride(std::optional<std::string> path);
    // The anchor's PEM text; empty when the file cannot be read.
    static std::string trustAnchorCertificate();

    // The data extension's signing: signs the data with a keychain private key (RSA PKCS#1 v1.5
    // over SHA-1, the platform signing transform's default for an RSA key) and answers the
    // signature as Base64 with CR LF after every 64 characters; nil on failure (logged).
    static std::optional<std::string> signatureUsingKeyRef(const std::vector<unsigned char>& data,
                                                           const platform::KeychainKeyRef& key);
};
