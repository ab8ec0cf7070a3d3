/*
 * Converts element text to numbers and booleans without ever reporting an error: unusable text
 * becomes 0 or false. The integer readings share one template that stops at the first character
 * that is not a digit. The floating point reading first measures how much of the text is a number
 * and converts only that part.
 */
#include "Model/Parser/ZVParsedValue.h"

#include "Utils/ZVExtensions.h"

#include <charconv>
#include <limits>

namespace {

// A fixed set, so the result does not depend on the locale, and any char value may be passed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skipLeadingSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    return text.substr(i);
}

template <typename T>
T integerValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view rest = skipLeadingSpace(*text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Accumulate towards the sign so that the most negative value is reachable.
    T value = 0;
    for (char c : rest) {
        if (!isDigit(c)) break;
        T digit = static_cast<T>(c - '0');
        if (negative) {
            // Tested before multiplying, since signed overflow is undefined. For int32_t,
            // -214748364 followed by 8 passes and gives exactly the minimum; followed by 9 the
            // limit becomes -214748363, so the minimum is returned at once.
            if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::numeric_limits<T>::min();
            value = static_cast<T>(value * 10 - digit);
        } else {
            // The mirror case: 214748364 followed by 7 gives the maximum 2147483647, and followed
            // by 8 it saturates.
            if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
            value = static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace

namespace ZVParsedValue {

int32_t intValue(const std::optional<std::string>& text) {
    return integerValue<int32_t>(text);
}

int64_t longLongValue(const std::optional<std::string>& text) {
    return integerValue<int64_t>(text);
}

double doubleValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view rest = skipLeadingSpace(*text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Only a plain decimal number is read ("inf", "nan" and hexadecimal forms read as 0).
    size_t i = 0, digits = 0;
    while (i < rest.size() && isDigit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && isDigit(rest[i])) ++i, ++digits;
    }
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." alone is
    // not.
    if (digits == 0) return 0;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        size_t j = i + 1;
        if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) ++j;
        // The exponent is included only if a digit follows: "2e3x" reads 2000, but "2e" and "2e+"
        // read 2.
        if (j < rest.size() && isDigit(rest[j])) {
            while (j < rest.size() && isDigit(rest[j])) ++j;
            i = j;
        }
    }
    double value = 0;
    // std::from_chars accepts no leading plus sign, so the sign has to be removed earlier and
    // applied at the end.
    auto result = std::from_chars(rest.data(), rest.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large saturates to infinity, too small to zero, as the platform's reading does.
        std::string_view number = rest.substr(0, i);
        size_t e = number.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

bool boolValue(const std::optional<std::string>& text) {
    return text && ZVExtensions::parsedBoolValue(*text);
}

bool lenientBoolValue(const std::optional<std::string>& text) {
    if (!text) return false;
    std::string_view rest = skipLeadingSpace(*text);
    // "+007" is cut down to "7" and is true; "000" is cut down to nothing and is false.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == '0') rest.remove_prefix(1);
    if (rest.empty()) return false;
    char c = rest.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace ZVParsedValue
