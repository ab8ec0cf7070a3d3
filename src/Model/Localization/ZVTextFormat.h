#pragma once
#include <string>
#include <string_view>

// Filling texts that may come from the configuration document. Such a text is never used as a
// format: only the one placeholder the caller expects is replaced, and every other "%" (a
// document's own "%s", "%n", "%@", "%%" ...) stays exactly as written.
namespace ZVTextFormat {

// Replaces the first "%@" with `value`.
std::string fillingObjectPlaceholder(std::string_view text, std::string_view value);

// Replaces the last integer placeholder ("%ld", "%d", "%i", "%li") with `value`. The last one
// is the one the application appends ("...(%ld)"); a document's own placeholders before it stay.
std::string fillingIntegerPlaceholder(std::string_view text, long value);

}  // namespace ZVTextFormat
