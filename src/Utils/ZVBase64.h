#pragma once
#include <string>
#include <string_view>
#include <vector>

// The Base64 codec every part of the client shares. The encoder breaks its text with CR LF after
// every 64 characters (never after the last line), because the enrollment server and the
// configuration profiles receive the text exactly as the platform's shared encoder wrote it.
// The decoder is lenient: any character outside the alphabet (line breaks, blanks, stray
// punctuation) is skipped, and decoding stops at the first '=' padding character.
class ZVBase64 {
public:
    ZVBase64() = delete;

    static std::string encode(const unsigned char* bytes, size_t length);
    static std::string encode(const std::vector<unsigned char>& bytes) { return encode(bytes.data(), bytes.size()); }
    static std::string encode(std::string_view bytes) {
        return encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    static std::vector<unsigned char> decode(std::string_view text);
    // The decoded bytes carried in a std::string (for callers that treat them as text).
    static std::string decodeToString(std::string_view text);
};
