/*
 * Wraps OpenSSL calls so that callers work with owned pointers, byte vectors and strings.
 * Certificates and keys are parsed from DER, PEM or encrypted PKCS#8, and can be encoded back to
 * DER. Failures come back as null, an empty value or nullopt, not as exceptions. The two
 * publicKeyHash overloads hash the same encoding, so a certificate and its private key can be
 * paired by comparing results. Buffers that OpenSSL allocates are copied into vectors and released
 * before returning.
 */
#include "KeychainCrypto.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

namespace simmac::keychain {

X509Ptr parseCertificate(const Bytes& der) {
    if (der.empty()) return nullptr;
    const unsigned char* p = der.data();
    // d2i_X509 moves p past the bytes it consumed, which is what makes the trailing-byte check
    // below possible.
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // Trailing bytes after the certificate mean this was not one DER certificate.
    if (cert && p != der.data() + der.size()) return nullptr;
    return cert;
}

X509Ptr parseCertificateFile(const Bytes& contents) {
    // DER is tried first because it is recognised strictly; only input that fails it is read as
    // PEM text.
    if (X509Ptr der = parseCertificate(contents)) return der;
    BIO* bio = BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size()));
    if (!bio) return nullptr;
    X509Ptr pem(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return pem;
}

Bytes certificateDer(X509* certificate) {
    unsigned char* out = nullptr;
    int n = i2d_X509(certificate, &out);
    if (n <= 0) return {};
    Bytes bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

Bytes sha1(const Bytes& bytes) {
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::string sha1UpperHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : sha1(bytes)) {
        // High nibble first: the byte 0xA7 gives digits[10] and digits[7], so "A7".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes publicKeyHash(X509* certificate) {
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(certificate);
    if (!bits) return {};
    // Only the contents of the bit string are hashed, without its tag, length or the algorithm
    // identifier. For an RSA key that is the encoding i2d_PublicKey produces in the overload
    // below.
    return sha1(Bytes(bits->data, bits->data + bits->length));
}

Bytes publicKeyHash(EVP_PKEY* key) {
    unsigned char* out = nullptr;
    int n = i2d_PublicKey(key, &out);
    if (n <= 0) return {};
    Bytes bits(out, out + n);
    OPENSSL_free(out);
    return sha1(bits);
}

std::vector<std::string> subjectCommonNames(X509* certificate) {
    std::vector<std::string> names;
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The search resumes after index i, so -1 starts at the first entry and a negative result ends
    // the loop.
    for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) {
        unsigned char* utf8 = nullptr;
        int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        if (n >= 0) names.emplace_back(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
        OPENSSL_free(utf8);
    }
    return names;
}

std::string subjectSummary(X509* certificate) {
    std::vector<std::string> names = subjectCommonNames(certificate);
    if (!names.empty()) return names.front();
    char* line = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    std::string text = line ? line : "";
    OPENSSL_free(line);
    return text;
}

PKeyPtr parsePrivateKey(const Bytes& der) {
    if (der.empty()) return nullptr;
    const unsigned char* p = der.data();
    return PKeyPtr(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

PKeyPtr decryptPrivateKey(const Bytes& encryptedPkcs8, const std::string& passphrase) {
    if (encryptedPkcs8.empty()) return nullptr;
    const unsigned char* p = encryptedPkcs8.data();
    X509_SIG* sig = d2i_X509_SIG(nullptr, &p, static_cast<long>(encryptedPkcs8.size()));
    if (!sig) return nullptr;
    // The length is passed explicitly, so the pass phrase needs no terminator. A wrong one
    // normally makes this return null.
    PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sig, passphrase.data(), static_cast<int>(passphrase.size()));
    X509_SIG_free(sig);
    if (!info) return nullptr;
    PKeyPtr key(EVP_PKCS82PKEY(info));
    PKCS8_PRIV_KEY_INFO_free(info);
    return key;
}

Bytes privateKeyDer(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (!info) return {};
    unsigned char* out = nullptr;
    int n = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (n <= 0) return {};
    Bytes bytes(out, out + n);
    // The encoding is an unencrypted private key, so the temporary is wiped before its memory goes
    // back to the heap.
    OPENSSL_cleanse(out, static_cast<size_t>(n));
    OPENSSL_free(out);
    return bytes;
}

std::optional<Bytes> signSHA1(EVP_PKEY* key, const Bytes& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return std::nullopt;
    std::optional<Bytes> result;
    size_t length = 0;
    // The call with a null output only reports the largest signature size; the second call signs
    // and sets the real length, hence the resize.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, data.data(), data.size()) == 1) {
        Bytes signature(length);
        if (EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size()) == 1) {
            signature.resize(length);
            result = std::move(signature);
        }
    }
    EVP_MD_CTX_free(ctx);
    return result;
}

}  // namespace simmac::keychain
