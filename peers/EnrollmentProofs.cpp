/*
 * Computes and checks the cryptographic answers to challenges, without keeping any state apart
 * from the MD4 algorithm, which is fetched once per process. The computer digest runs the password
 * through utf16le, MD4 and then MD5 together with the challenge, and a failure at any step ends it
 * with nullopt. The possession check verifies a signature over the challenge and nonce with a
 * certificate's public key. digestOf is the shared hashing step, and it accepts a null algorithm
 * as a plain failure.
 */
#include "EnrollmentProofs.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

namespace peers {
namespace {

// MD4 lives in OpenSSL's legacy provider; a library context of our own holds it so the rest of
// the process keeps the default algorithms only.
EVP_MD* md4() {
    // The fetch is tried once. If the legacy provider can't be loaded, the pointer stays null for
    // the rest of the process and computerDigest keeps returning nullopt. The context is never
    // freed, because the digest depends on the provider loaded in it.
    static std::once_flag once;
    static EVP_MD* digest = nullptr;
    std::call_once(once, [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (context && OSSL_PROVIDER_load(context, "legacy") && OSSL_PROVIDER_load(context, "default"))
            digest = EVP_MD_fetch(context, "MD4", nullptr);
    });
    return digest;
}

std::optional<std::vector<unsigned char>> digestOf(const EVP_MD* type, const std::vector<unsigned char>& bytes) {
    if (!type) return std::nullopt;
    // The buffer starts at the largest digest size and is cut to what was written: 16 bytes for
    // MD4 and MD5, 20 for SHA-1.
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, type, nullptr) != 1) return std::nullopt;
    out.resize(length);
    return out;
}

// UTF-8 to UTF-16 little-endian; nullopt for a text that is not UTF-8.
std::optional<std::vector<unsigned char>> utf16le(const std::string& text) {
    std::vector<unsigned char> out;
    auto put = [&out](unsigned unit) {
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
        out.push_back(static_cast<unsigned char>(unit >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The leading bits give the sequence length. Zero marks a byte that can't start a
        // sequence, such as a continuation byte, and ends the conversion.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // The mask strips the length bits from the first byte. For C3 A9 the length is 2 and the
        // mask 0x1F, leaving 3; the next byte adds 0x29, giving 0xE9, written as E9 00.
        unsigned code = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        i += length;
        // Code points past 16 bits need a surrogate pair. U+1F600 leaves 0xF600, which splits into
        // D83D and DE00, written as 3D D8 00 DE.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 | (code >> 10));
            put(0xDC00 | (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<unsigned char>> EnrollmentProofs::computerDigest(const std::string& machinePassword,
                                                                          const std::vector<unsigned char>& challenge) {
    auto unicode = utf16le(machinePassword);
    if (!unicode) return std::nullopt;
    auto ntHash = digestOf(md4(), *unicode);
    if (!ntHash) return std::nullopt;
    // The challenge is appended to the 16 raw hash bytes, not to a hexadecimal text of them.
    ntHash->insert(ntHash->end(), challenge.begin(), challenge.end());
    return digestOf(EVP_md5(), *ntHash);
}

bool EnrollmentProofs::possessionProven(X509* certificate, const std::vector<unsigned char>& challenge,
                                        const std::vector<unsigned char>& nonce,
                                        const std::vector<unsigned char>& signature) {
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate) : nullptr;
    if (!key || signature.empty()) return false;
    // The order is part of the proof: nonce before challenge would be a different message.
    std::vector<unsigned char> data = challenge;
    data.insert(data.end(), nonce.begin(), nonce.end());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Verification can return 0 or a negative value on failure, so only 1 counts as proven. No
    // padding is set, which leaves RSA keys with PKCS#1 v1.5.
    bool proven = context && EVP_DigestVerifyInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                  EVP_DigestVerify(context, signature.data(), signature.size(), data.data(), data.size()) == 1;
    EVP_MD_CTX_free(context);
    return proven;
}

std::vector<unsigned char> EnrollmentProofs::sha1(const std::vector<unsigned char>& bytes) {
    // A failed digest becomes an empty vector, so callers see no separate error.
    return digestOf(EVP_sha1(), bytes).value_or(std::vector<unsigned char>{});
}

}  // namespace peers
