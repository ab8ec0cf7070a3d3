#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the keychain needs from the cryptography library: reading certificates and keys, the
// hashes that name and pair them, unwrapping an encrypted key and signing.
namespace simmac::keychain {

using Bytes = std::vector<unsigned char>;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

X509Ptr parseCertificate(const Bytes& der);
// A certificate given as DER or as PEM text.
X509Ptr parseCertificateFile(const Bytes& contents);
Bytes certificateDer(X509* certificate);
std::string sha1UpperHex(const Bytes& bytes);
Bytes sha1(const Bytes& bytes);
// SHA-1 of the public key bits, the same for a certificate and for its private key.
Bytes publicKeyHash(X509* certificate);
Bytes publicKeyHash(EVP_PKEY* key);
// The subject's common name, or the whole one-line subject when it has none.
std::string subjectSummary(X509* certificate);
// Every commonName of the subject, in order.
std::vector<std::string> subjectCommonNames(X509* certificate);

// Unencrypted PKCS#8 or PKCS#1 DER.
PKeyPtr parsePrivateKey(const Bytes& der);
// Encrypted PKCS#8 DER, unwrapped with the pass phrase.
PKeyPtr decryptPrivateKey(const Bytes& encryptedPkcs8, const std::string& passphrase);
Bytes privateKeyDer(EVP_PKEY* key);

// RSA PKCS#1 v1.5 over SHA-1 of the data.
std::optional<Bytes> signSHA1(EVP_PKEY* key, const Bytes& data);

}  // namespace simmac::keychain
