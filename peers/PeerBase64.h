#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peers {

// Base64 as the enrollment service reads and writes it. The app's encoder breaks its texts with
// CR LF every 64 characters, so reading skips white space; any other character outside the
// alphabet makes the text unreadable (nullopt), as a broken document should be refused.
class PeerBase64 {
public:
    PeerBase64() = delete;

    static std::string encode(const unsigned char* bytes, size_t length);
    static std::string encode(const std::vector<unsigned char>& bytes) { return encode(bytes.data(), bytes.size()); }
    static std::optional<std::vector<unsigned char>> decode(std::string_view text);
};

}  // namespace peers
