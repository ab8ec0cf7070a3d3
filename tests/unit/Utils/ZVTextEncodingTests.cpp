/*
 * Checks conversion between UTF-8 and Windows-1250, in memory and through files in the fixture's
 * root directory. Text is converted whole or refused: a conversion or read then gives an empty
 * optional, and a write returns false and leaves no file.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SimMacFixture.h"
#include "Utils/ZVTextEncoding.h"

namespace fs = std::filesystem;

class ZVTextEncodingTests : public SimMacFixture {};

TEST_F(ZVTextEncodingTests, Windows1250RoundTripsCentralEuropeanText) {
    const std::string utf8 = "Žluťoučký kůň – test";
    // Every accented letter takes a single byte here, and the dash, three bytes in UTF-8, becomes
    // 0x96.
    const std::string cp1250 = "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2 \x96 test";
    EXPECT_EQ(ZVTextEncoding::convert(utf8, ZVTextEncoding::kUTF8, ZVTextEncoding::kWindows1250), cp1250);
    EXPECT_EQ(ZVTextEncoding::convert(cp1250, ZVTextEncoding::kWindows1250, ZVTextEncoding::kUTF8), utf8);

    fs::path file = root() / "text.cfg";
    ASSERT_TRUE(ZVTextEncoding::writeToFileAtomically(utf8, file.string(), ZVTextEncoding::kWindows1250));
    // Read as raw bytes, so the check does not depend on the reader tested below.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), cp1250);
    EXPECT_EQ(ZVTextEncoding::stringWithContentsOfFile(file.string(), ZVTextEncoding::kWindows1250), utf8);
}

TEST_F(ZVTextEncodingTests, TextWithoutAFormInTheEncodingIsRefusedNotCut) {
    fs::path file = root() / "text.cfg";
    // The é exists in Windows-1250 but the last character does not, and that one refuses the whole
    // text.
    EXPECT_EQ(ZVTextEncoding::convert("caf\xC3\xA9 \xE6\x97\xA5", ZVTextEncoding::kUTF8, ZVTextEncoding::kWindows1250),
              std::nullopt);
    EXPECT_FALSE(ZVTextEncoding::writeToFileAtomically("\xE6\x97\xA5", file.string(), ZVTextEncoding::kWindows1250));
    EXPECT_FALSE(fs::exists(file));
    for (const auto& entry : fs::directory_iterator(root()))
        EXPECT_EQ(entry.path().filename().string().rfind("text.cfg", 0), std::string::npos) << "no temporary file left";
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_EQ(ZVTextEncoding::convert("bad \xFF", ZVTextEncoding::kUTF8, ZVTextEncoding::kWindows1250), std::nullopt);
    EXPECT_EQ(ZVTextEncoding::stringWithContentsOfFile((root() / "missing").string(), ZVTextEncoding::kWindows1250),
              std::nullopt);
}
