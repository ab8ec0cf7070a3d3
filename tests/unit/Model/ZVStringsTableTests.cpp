/*
 * Tests the parser for strings tables: its syntax and escapes, its encodings, and how it behaves
 * on damaged input. Parsing always returns a table, so callers learn of a fault only through the
 * error text, which is empty on success. Loading a file differs, since it can return no table at
 * all.
 */
#include <gtest/gtest.h>

#include <string>

#include "Model/Localization/ZVStringsTable.h"

namespace {

ZVStringsTable parsed(std::string_view text, std::string* error = nullptr) {
    return ZVStringsTable::parse(text, error);
}

}  // namespace

TEST(ZVStringsTable, ReadsEntriesCommentsAndEscapes) {
    // Starts non-empty to prove that a successful parse clears the error text.
    std::string error = "unset";
    ZVStringsTable table = parsed(
        "/* a block comment with \"quotes\" and ; */\n"
        "// a line comment = \"not an entry\";\n"
        "\"plain\" = \"Next\";\n"
        "\"escapes\"=\"a\\\"b\\\\c\\nd\\te\\r\";  // trailing comment\n"
        "\"unicode\" = \"caf\\U00e9 \\u2026 \\UD83D\\UDE00\";\n"
        "\"octal\" = \"\\101\\102\";\n"
        "unquoted_key = unquoted.value;\n"
        "'single' = 'it\\'s';\n"
        "\"short\";\n"
        "\"multi\nline\" = \"x\";\n"
        "\"dup\" = \"first\"; \"dup\" = \"second\";\n",
        &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(table.value("plain"), "Next");
    EXPECT_EQ(table.value("escapes"), "a\"b\\c\nd\te\r");
    // The last two escapes are a surrogate pair and must join into one four-byte UTF-8 character;
    // converting each half alone would give invalid text.
    EXPECT_EQ(table.value("unicode"), "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80");
    // Octal 101 is 65, the letter A, and 102 is B.
    EXPECT_EQ(table.value("octal"), "AB");
    EXPECT_EQ(table.value("unquoted_key"), "unquoted.value");
    EXPECT_FALSE(table.value("a line comment").has_value());
    EXPECT_EQ(table.value("single"), "it's");
    // An entry without a value uses its key as the value.
    EXPECT_EQ(table.value("short"), "short");
    EXPECT_EQ(table.value("multi\nline"), "x");
    EXPECT_EQ(table.value("dup"), "second");
    EXPECT_FALSE(table.value("missing").has_value());
}

TEST(ZVStringsTable, ReadsByteOrderMarks) {
    EXPECT_EQ(parsed("\xEF\xBB\xBF\"k\" = \"v\";").value("k"), "v");
    // "k"="é"; in UTF-16, little and big endian.
    const std::string le("\xFF\xFE\"\0k\0\"\0=\0\"\0\xE9\0\"\0;\0", 18);
    // The length is given because the text holds zero bytes, which would otherwise end it early: 2
    // bytes of mark plus 8 characters of 2 bytes make 18.
    const std::string be("\xFE\xFF\0\"\0k\0\"\0=\0\"\0\xE9\0\"\0;", 18);
    EXPECT_EQ(parsed(le).value("k"), "\xC3\xA9");
    EXPECT_EQ(parsed(be).value("k"), "\xC3\xA9");
}

// A damaged file keeps what came before the fault, says where it stopped, and never hangs.
TEST(ZVStringsTable, DamagedFilesKeepTheEntriesBeforeTheFault) {
    struct Case {
        const char* text;
        const char* errorPrefix;
    };
    const Case cases[] = {
        {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", "line 3"},  // missing ';'
        {"\"a\" = \"1\";\n\"b\" = \"unterminated;\n", "line 2"},
        {"\"a\" = \"1\";\n/* never closed", "line 2"},
        {"\"a\" = \"1\";\n\"b\" = ;", "line 2"},
        {"\"a\" = \"1\";\n\"b\" = \"2\" = \"3\";", "line 2"},
        {"\"a\" = \"1\";\n{ \"b\" = \"2\"; }", "line 2"},
        {"\"a\" = \"1\";\n\"b\" =", "line 2"},
        {"\"a\" = \"1\";\n\"b\" = \"tail\\", "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        ZVStringsTable table = parsed(c.text, &error);
        EXPECT_EQ(table.value("a"), "1");
        // The entry being read when the fault occurs is dropped, even if its key and value were
        // complete.
        EXPECT_EQ(table.size(), 1u);
        EXPECT_EQ(error.rfind(c.errorPrefix, 0), 0u) << error;
    }
}

TEST(ZVStringsTable, SurvivesArbitraryBytes) {
    // Every prefix of a valid file, and bytes that are not text at all, parse to something.
    const std::string valid = "/* c */ \"k\" = \"v\\U00e9\\\"\"; key = value; \"s\";";
    // The results are ignored; the parse only has to return for each cut, including cuts inside a
    // comment or an escape.
    for (std::size_t n = 0; n <= valid.size(); ++n) parsed(valid.substr(0, n));
    std::string noise;
    // The multiplier is odd, so each run of 256 steps yields every byte value once, and the noise
    // is the same on every run.
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
    std::string error;
    parsed(noise, &error);
    EXPECT_FALSE(error.empty());
    // An odd-length UTF-16 file and a lone surrogate.
    parsed(std::string("\xFF\xFE\"\0k", 5));
    // Half a surrogate pair becomes the replacement character, and the text after it is kept.
    EXPECT_EQ(parsed("\"k\" = \"\\UD800x\";").value("k"), "\xEF\xBF\xBDx");
}

TEST(ZVStringsTable, LoadReportsAnUnreadableFile) {
    std::string error;
    EXPECT_FALSE(ZVStringsTable::load("/nonexistent/Localizable.strings", &error).has_value());
    EXPECT_FALSE(error.empty());
}
