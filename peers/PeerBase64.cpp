/*
 * Wraps OpenSSL's block encoder and decoder, adding the buffer sizing, white space removal and
 * padding arithmetic that these leave to the caller.
 */
#include "PeerBase64.h"

#include <openssl/evp.h>

namespace peers {

std::string PeerBase64::encode(const unsigned char* bytes, size_t length) {
    // Every started group of 3 bytes becomes 4 characters, plus one for the NUL that
    // EVP_EncodeBlock appends: 5 bytes need 8 + 1. The resize below cuts the NUL off.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::optional<std::vector<unsigned char>> PeerBase64::decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') compact.push_back(c);
    // Empty or all-blank text is a valid encoding of no bytes, distinct from nullopt.
    if (compact.empty()) return std::vector<unsigned char>{};
    if (compact.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(compact.size() / 4 * 3);
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                            static_cast<int>(compact.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as bytes: take them off again.
    size_t padding = 0;
    if (compact.back() == '=') ++padding;
    if (compact.size() >= 2 && compact[compact.size() - 2] == '=') ++padding;
    // For "TQ==" the decoder reports 3 bytes; two are padding, which leaves the single byte "M".
    bytes.resize(static_cast<size_t>(n) - padding);
    return bytes;
}

}  // namespace peers
