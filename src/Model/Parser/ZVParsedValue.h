#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The readings the document readers apply to buffered element text. An absent text (an element
// without character data) reads like an empty one.
namespace ZVParsedValue {

// Integers as the platform's text-to-number reading does: leading white space skipped, an
// optional sign, then the digits that follow; a value beyond the type's range saturates at its
// limit; text that does not start with a number reads 0 ("30days" reads 30).
int32_t intValue(const std::optional<std::string>& text);
int64_t longLongValue(const std::optional<std::string>& text);

// Floating point the same way (leading white space, sign, digits, fraction, exponent); text that
// does not start with a number reads 0. Not affected by the process locale.
double doubleValue(const std::optional<std::string>& text);

// The document's usual boolean: true only for "true" in any case, surrounding white space and
// line ends ignored ("yes" and "1" are false).
bool boolValue(const std::optional<std::string>& text);

// The platform's lenient boolean: after leading white space, an optional sign and leading zeros,
// true when the first character is Y, y, T, t or a digit 1 to 9 ("yes", "true", "1" are true).
bool lenientBoolValue(const std::optional<std::string>& text);

}  // namespace ZVParsedValue
