#pragma once
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

namespace peers {

// The checks behind the challenge exchange: the computer-authentication digest a domain-bound
// Mac computes from its machine password, and the possession proofs of renewed certificates.
class EnrollmentProofs {
public:
    EnrollmentProofs() = delete;

    // MD5(NT hash of the password || challenge bytes), the NT hash being MD4 over the password's
    // UTF-16LE bytes. nullopt when the password is not UTF-8 or a digest is unavailable.
    static std::optional<std::vector<unsigned char>> computerDigest(const std::string& machinePassword,
                                                                    const std::vector<unsigned char>& challenge);

    // True when `signature` is the RSA PKCS#1 SHA-1 signature (the keychain signer's default)
    // of the challenge bytes followed by the nonce bytes, made with the certificate's key.
    static bool possessionProven(X509* certificate, const std::vector<unsigned char>& challenge,
                                 const std::vector<unsigned char>& nonce, const std::vector<unsigned char>& signature);

    // SHA-1 of the bytes, as the answer's revoked list names a certificate.
    static std::vector<unsigned char> sha1(const std::vector<unsigned char>& bytes);
};

}  // namespace peers
