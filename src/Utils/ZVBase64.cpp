/*
 * Converts between bytes and Base64 text through one alphabet; the decoder's table is computed
 * from it at compile time, so both directions agree. Encoding builds unbroken text first and then
 * cuts it into lines, while decoding drops the line breaks like other foreign characters.
 */
#include "Utils/ZVBase64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 64;

// Foreign characters get -1 because 0 is already the value of 'A'.
constexpr std::array<int, 256> makeReverseTable() {
    std::array<int, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> kReverse = makeReverseTable();

}  // namespace

std::string ZVBase64::encode(const unsigned char* bytes, size_t length) {
    std::string plain;
    plain.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        plain += kAlphabet[(v >> 18) & 63];
        plain += kAlphabet[(v >> 12) & 63];
        plain += kAlphabet[(v >> 6) & 63];
        plain += kAlphabet[v & 63];
    }
    // One or two bytes are left: the single byte 0x4D gives "TQ==", while two bytes give three
    // characters and one '='.
    if (size_t rest = length - i; rest > 0) {
        unsigned v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        plain += kAlphabet[(v >> 18) & 63];
        plain += kAlphabet[(v >> 12) & 63];
        plain += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        plain += '=';
    }
    std::string out;
    out.reserve(plain.size() + plain.size() / kLineLength * 2);
    for (size_t pos = 0; pos < plain.size(); pos += kLineLength) {
        if (pos > 0) out += "\r\n";
        out.append(plain, pos, kLineLength);
    }
    return out;
}

std::vector<unsigned char> ZVBase64::decode(std::string_view text) {
    std::vector<unsigned char> out;
    out.reserve(text.size() * 3 / 4);
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        int value = kReverse[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        // Old bits shifted out at the top were already written. Fewer than 8 bits left at the end
        // are dropped: "TQ" yields 0x4D and discards its last four bits.
        accumulator = (accumulator << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

std::string ZVBase64::decodeToString(std::string_view text) {
    std::vector<unsigned char> bytes = decode(text);
    return std::string(bytes.begin(), bytes.end());
}
