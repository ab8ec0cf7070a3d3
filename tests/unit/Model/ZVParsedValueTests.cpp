/*
 * Pins how optional text from a document turns into numbers and booleans. Number readers take the
 * longest usable start of the text and give zero when there is none, so bad input never reports an
 * error. The two boolean readers differ on purpose in how much they accept, and a caller must pick
 * the right one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "Model/Parser/ZVParsedValue.h"

using ZVParsedValue::boolValue;
using ZVParsedValue::doubleValue;
using ZVParsedValue::intValue;
using ZVParsedValue::lenientBoolValue;
using ZVParsedValue::longLongValue;

TEST(ZVParsedValueTests, IntegersReadLikeThePlatformReader) {
    struct Case {
        std::optional<std::string> text;
        int32_t int32;
        int64_t int64;
    };
    // Leading whitespace and one sign are accepted, then digits are read up to the first other
    // character, so "30days" gives 30 but "- 5" gives 0. Values out of range stop at the nearest
    // limit instead of wrapping: 99999999999 becomes INT32_MAX in 32 bits and stays exact in 64.
    const Case cases[] = {
        {std::nullopt, 0, 0},
        {"", 0, 0},
        {"42", 42, 42},
        {" \n\t-7", -7, -7},
        {"+15", 15, 15},
        {"30days", 30, 30},
        {"days30", 0, 0},
        {"- 5", 0, 0},
        {"1.9", 1, 1},
        {"99999999999", INT32_MAX, 99999999999},
        {"-99999999999", INT32_MIN, -99999999999},
        {"2147483648", INT32_MAX, 2147483648},
        {"-2147483648", INT32_MIN, -2147483648},
        {"123456789012345678901234", INT32_MAX, INT64_MAX},
        {"-9223372036854775808", INT32_MIN, INT64_MIN},
        {"-9223372036854775809", INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intValue(c.text), c.int32) << c.text.value_or("nil");
        EXPECT_EQ(longLongValue(c.text), c.int64) << c.text.value_or("nil");
    }
}

TEST(ZVParsedValueTests, DoublesReadFromTheStartOfTheText) {
    EXPECT_DOUBLE_EQ(doubleValue(std::string("86400000")), 86400000.0);
    EXPECT_DOUBLE_EQ(doubleValue(std::string("  -1.5e3ms")), -1500.0);
    EXPECT_DOUBLE_EQ(doubleValue(std::string(".5")), 0.5);
    // An exponent without digits is dropped and the number before it kept.
    EXPECT_DOUBLE_EQ(doubleValue(std::string("12e")), 12.0);
    EXPECT_DOUBLE_EQ(doubleValue(std::string("soon")), 0.0);
    // The word is treated as no number, so callers do not get a NaN from it.
    EXPECT_DOUBLE_EQ(doubleValue(std::string("nan")), 0.0);
    EXPECT_DOUBLE_EQ(doubleValue(std::nullopt), 0.0);
    // Unlike the integer readers, overflow here gives infinity rather than the largest finite
    // value.
    EXPECT_TRUE(std::isinf(doubleValue(std::string("1e999"))));
    EXPECT_DOUBLE_EQ(doubleValue(std::string("1e-999")), 0.0);
}

TEST(ZVParsedValueTests, TheTwoBooleanReadings) {
    struct Case {
        std::optional<std::string> text;
        bool trimmedTrue;
        bool lenient;
    };
    // The strict reading wants the whole trimmed text to be "true" in any case. The lenient one
    // goes by the first telling character, after whitespace, sign and leading zeros: "007" is true
    // because of the 7, "00" has nothing left and is false, and "truex" passes on its first
    // letter.
    const Case cases[] = {
        {"true", true, true},     {" TRUE\n", true, true},  {"True", true, true},  {"yes", false, true},
        {"Yes", false, true},     {"1", false, true},       {"007", false, true},  {"-9", false, true},
        {"false", false, false},  {"no", false, false},     {"0", false, false},   {"", false, false},
        {std::nullopt, false, false}, {"truex", false, true}, {"  t", false, true}, {"00", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boolValue(c.text), c.trimmedTrue) << c.text.value_or("nil");
        EXPECT_EQ(lenientBoolValue(c.text), c.lenient) << c.text.value_or("nil");
    }
}
