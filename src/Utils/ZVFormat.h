#pragma once
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Utils/ZVError.h"

// The one formatter for user-visible and logged text. It substitutes printf-style placeholders
// (%@, %d, %i, %ld, %lu, %u, %x, %X, %02X, %s, %f, %c, %%...) from typed arguments. Outside
// text is never handed to printf as a format: a placeholder without a matching argument, %n,
// "*" widths and unknown conversions are left in the text exactly as written.

// An argument of one formatting call. Text arguments refer to the caller's text, which lives as
// long as the call, so handing a string over costs no copy; text the argument makes itself (an
// object's description, a converted value) is kept by the argument.
class ZVFormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    // Only a string itself is referred to: a value that merely converts to one (a path, ...)
    // would hand over a temporary that is gone before the text is used, so it is kept instead.
    template <typename T>
        requires std::same_as<T, std::string>
    ZVFormatArg(const T& s) : kind_(Kind::Text), text_(s) {}
    ZVFormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    ZVFormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "(null)") {}
    ZVFormatArg(std::nullptr_t) : kind_(Kind::Text), text_("(null)") {}
    ZVFormatArg(const std::optional<std::string>& s) : kind_(Kind::Text), text_(s ? std::string_view(*s) : "(null)") {}
    template <typename T>
        requires(!std::same_as<T, std::string> && std::convertible_to<const T&, std::string> &&
                 !std::convertible_to<const T&, std::string_view> && !std::convertible_to<const T&, const char*>)
    ZVFormatArg(const T& value) : kind_(Kind::Text), owned_(std::string(value)) {}
    ZVFormatArg(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0) {}
    ZVFormatArg(char c) : kind_(Kind::Signed), signed_(c) {}
    template <std::signed_integral T>
    ZVFormatArg(T v) : kind_(Kind::Signed), signed_(static_cast<long long>(v)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    ZVFormatArg(T v) : kind_(Kind::Unsigned), unsigned_(static_cast<unsigned long long>(v)) {}
    template <std::floating_point T>
    ZVFormatArg(T v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
    // Any other object shows its description(); an object without one shows only its address.
    template <typename T>
    ZVFormatArg(const std::shared_ptr<T>& object) : kind_(Kind::Text), owned_(describe(object)) {}

    Kind kind() const { return kind_; }
    // A text argument's text.
    void appendText(std::string& out) const;
    long long signedValue() const { return signed_; }
    unsigned long long unsignedValue() const { return unsigned_; }
    double realValue() const { return real_; }

    // The argument as %@ shows it.
    std::string objectText() const;

private:
    template <typename T>
    static std::string describe(const std::shared_ptr<T>& object) {
        if (!object) return "(null)";
        if constexpr (requires { { object->description() } -> std::convertible_to<std::string>; })
            return object->description();
        else
            return addressText(static_cast<const void*>(object.get()));
    }
    static std::string addressText(const void* address);

    Kind kind_;
    std::string_view text_;
    std::optional<std::string> owned_;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double real_ = 0;
};

// The arguments of one call, made in place on the caller's stack: no allocation for the list.
template <size_t N>
struct ZVFormatArgList {
    ZVFormatArg items[N];
    operator std::span<const ZVFormatArg>() const { return items; }
};
template <>
struct ZVFormatArgList<0> {
    operator std::span<const ZVFormatArg>() const { return {}; }
};
template <typename... Args>
ZVFormatArgList<sizeof...(Args)> ZVMakeFormatArgs(const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        return {};
    else
        return {{ZVFormatArg(args)...}};
}

// Appends the filled-in format to `out`, for callers that compose into a buffer they reuse.
void ZVAppendFormatArgs(std::string& out, std::string_view format, std::span<const ZVFormatArg> args);
std::string ZVFormatArgs(std::string_view format, std::span<const ZVFormatArg> args);

template <typename... Args>
std::string ZVStringWithFormat(std::string_view format, const Args&... args) {
    return ZVFormatArgs(format, ZVMakeFormatArgs(args...));
}
