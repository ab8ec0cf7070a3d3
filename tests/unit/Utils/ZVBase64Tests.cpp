/*
 * Checks the encoder and decoder against known pairs, the layout of long output and the tolerance
 * for noise in the input. Encoded text is broken by CRLF between lines of 64 characters, and the
 * decoder skips such breaks, so encoded text can be fed straight back.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Utils/ZVBase64.h"

namespace {

// Counts up from 7 and wraps after 255, so index 249 holds 0 and 256 bytes contain every value
// once.
std::vector<unsigned char> bytesOfLength(size_t n) {
    std::vector<unsigned char> bytes(n);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(7));
    return bytes;
}

TEST(ZVBase64, EncodesTheStandardVectorsWithPadding) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(ZVBase64::encode(std::string_view(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(ZVBase64::decodeToString(c.encoded), c.plain) << c.encoded;
    }
}

TEST(ZVBase64, BreaksLinesWithCRLFAfterEvery64CharactersButNotAfterTheLast) {
    // 48 bytes are exactly one full line; 256 bytes (an RSA-2048 signature) are 344 characters.
    EXPECT_EQ(ZVBase64::encode(bytesOfLength(48)).find('\r'), std::string::npos);

    std::string text = ZVBase64::encode(bytesOfLength(256));
    // 344 characters are five full lines and one of 24, which makes five breaks of two characters:
    // 354 in all.
    ASSERT_EQ(text.size(), 344u + 5 * 2);
    size_t lines = 0, start = 0;
    // start always moves past the break, so after the loop it marks the last, unbroken line.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines)
        EXPECT_EQ(end - start, 64u);
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(text.size() - start, 344u - 5 * 64);
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");

    std::string fullLines = ZVBase64::encode(bytesOfLength(96));  // exactly two lines
    EXPECT_EQ(fullLines.size(), 128u + 2);
}

TEST(ZVBase64, DecodeSkipsCharactersOutsideTheAlphabetAndRoundTrips) {
    std::vector<unsigned char> bytes = bytesOfLength(300);
    std::string text = ZVBase64::encode(bytes);
    EXPECT_EQ(ZVBase64::decode(text), bytes);

    std::string noisy;
    for (char c : text) {
        noisy += c;
        // Puts noise inside the groups of four, not just between lines.
        if (c == 'A') noisy += " \t\n*";
    }
    EXPECT_EQ(ZVBase64::decode(noisy), bytes);
    EXPECT_EQ(ZVBase64::decodeToString("Zm9v\nYmFy\r\n"), "foobar");
    EXPECT_EQ(ZVBase64::decodeToString("Zm9vYmE"), "fooba");  // missing padding still decodes
    EXPECT_TRUE(ZVBase64::decode("%%%").empty());
}

}  // namespace
