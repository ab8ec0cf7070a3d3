#include "Utils/ZVFormat.h"

#include <charconv>
#include <cstdio>

namespace {

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLength(char c) {
    switch (c) {
        case 'h': case 'l': case 'q': case 'z': case 'j': case 't': case 'L':
            return true;
        default:
            return false;
    }
}

// A parsed placeholder, as pieces of the format. Only characters from this closed set ever
// reach snprintf.
struct Spec {
    std::string_view flags;
    std::string_view width;
    std::string_view precision;  // with its leading '.', or empty
    std::string_view length;     // "", "h", "hh", "l", "ll", "q", "z", "j", "t", "L"
    char conversion = 0;
    size_t end = 0;  // index just past the placeholder
};

bool parseSpec(std::string_view f, size_t start, Spec& spec) {
    size_t i = start + 1;
    auto run = [&](auto belongs) {
        size_t from = i;
        while (i < f.size() && belongs(f[i])) ++i;
        return f.substr(from, i - from);
    };
    spec.flags = run(isFlag);
    spec.width = run(isDigit);
    if (i < f.size() && f[i] == '.') {
        size_t from = i++;
        run(isDigit);
        spec.precision = f.substr(from, i - from);
    }
    // "hh", "ll", or one of h l q z j t L.
    if (i < f.size() && isLength(f[i])) {
        size_t size = (f[i] == 'h' || f[i] == 'l') && i + 1 < f.size() && f[i + 1] == f[i] ? 2 : 1;
        spec.length = f.substr(i, size);
        i += size;
    }
    if (i >= f.size()) return false;
    spec.conversion = f[i];
    spec.end = i + 1;
    return true;
}

std::string printfText(const std::string& fmt, auto value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string pad(std::string text, const Spec& spec) {
    if (spec.width.empty()) return text;
    size_t width = static_cast<size_t>(std::stoul(std::string(spec.width)));
    if (text.size() >= width) return text;
    std::string fill(width - text.size(), ' ');
    return spec.flags.find('-') != std::string_view::npos ? text + fill : fill + text;
}

// The common placeholders without flags, width or precision, appended straight to the output.
// False when the placeholder needs the general path.
bool appendPlain(std::string& out, const Spec& spec, const ZVFormatArg& arg) {
    if (!spec.flags.empty() || !spec.width.empty() || !spec.precision.empty()) return false;
    switch (spec.conversion) {
        case '@':
        case 's':
            if (arg.kind() != ZVFormatArg::Kind::Text) return false;
            arg.appendText(out);
            return true;
        case 'd':
        case 'i': {
            if (arg.kind() != ZVFormatArg::Kind::Signed) return false;
            char digits[24];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, arg.signedValue());
            if (ec != std::errc()) return false;
            out.append(digits, end);
            return true;
        }
        default:
            return false;
    }
}

std::string render(const Spec& spec, const ZVFormatArg& arg) {
    std::string head = "%";
    head.append(spec.flags).append(spec.width).append(spec.precision);
    switch (spec.conversion) {
        case '@':
            return pad(arg.objectText(), spec);
        case 's': {
            std::string text = arg.objectText();
            if (spec.precision.size() > 1) text = text.substr(0, std::stoul(std::string(spec.precision.substr(1))));
            return pad(text, spec);
        }
        case 'd':
        case 'i':
            if (arg.kind() == ZVFormatArg::Kind::Signed) return printfText(head + "lld", arg.signedValue());
            if (arg.kind() == ZVFormatArg::Kind::Unsigned)
                return printfText(head + "lld", static_cast<long long>(arg.unsignedValue()));
            if (arg.kind() == ZVFormatArg::Kind::Real)
                return printfText(head + "lld", static_cast<long long>(arg.realValue()));
            return pad(arg.objectText(), spec);
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            std::string fmt = head + "ll" + spec.conversion;
            if (arg.kind() == ZVFormatArg::Kind::Unsigned) return printfText(fmt, arg.unsignedValue());
            if (arg.kind() == ZVFormatArg::Kind::Signed) {
                unsigned long long v = static_cast<unsigned long long>(arg.signedValue());
                // Narrow like the C call would for the length the placeholder names.
                if (spec.length.empty()) v &= 0xFFFFFFFFull;
                if (spec.length == "h") v &= 0xFFFFull;
                if (spec.length == "hh") v &= 0xFFull;
                return printfText(fmt, v);
            }
            if (arg.kind() == ZVFormatArg::Kind::Real)
                return printfText(fmt, static_cast<unsigned long long>(arg.realValue()));
            return pad(arg.objectText(), spec);
        }
        case 'c':
            if (arg.kind() == ZVFormatArg::Kind::Signed || arg.kind() == ZVFormatArg::Kind::Unsigned)
                return pad(std::string(1, static_cast<char>(arg.signedValue() | static_cast<long long>(arg.unsignedValue()))), spec);
            return pad(arg.objectText(), spec);
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            std::string fmt = head + spec.conversion;
            if (arg.kind() == ZVFormatArg::Kind::Real) return printfText(fmt, arg.realValue());
            if (arg.kind() == ZVFormatArg::Kind::Signed) return printfText(fmt, static_cast<double>(arg.signedValue()));
            if (arg.kind() == ZVFormatArg::Kind::Unsigned)
                return printfText(fmt, static_cast<double>(arg.unsignedValue()));
            return pad(arg.objectText(), spec);
        }
        default:
            return {};
    }
}

bool isKnownConversion(char c) {
    switch (c) {
        case '@': case 's': case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        case 'c': case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
            return true;
        default:
            return false;
    }
}

}  // namespace

void ZVFormatArg::appendText(std::string& out) const {
    out += owned_ ? std::string_view(*owned_) : text_;
}

std::string ZVFormatArg::objectText() const {
    switch (kind_) {
        case Kind::Text: {
            std::string text;
            appendText(text);
            return text;
        }
        case Kind::Signed:
            return std::to_string(signed_);
        case Kind::Unsigned:
            return std::to_string(unsigned_);
        case Kind::Real:
            return printfText("%g", real_);
    }
    return {};
}

std::string ZVFormatArg::addressText(const void* address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "<%p>", address);
    return buffer;
}

std::string ZVFormatArgs(std::string_view format, std::span<const ZVFormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    ZVAppendFormatArgs(out, format, args);
    return out;
}

void ZVAppendFormatArgs(std::string& out, std::string_view format, std::span<const ZVFormatArg> args) {
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            size_t percent = format.find('%', i);
            if (percent == std::string_view::npos) percent = format.size();
            out.append(format.substr(i, percent - i));
            i = percent;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Spec spec;
        if (!parseSpec(format, i, spec) || !isKnownConversion(spec.conversion) || next >= args.size()) {
            // Not ours to fill: keep the '%' as written and go on after it.
            out += '%';
            ++i;
            continue;
        }
        const ZVFormatArg& arg = args[next++];
        if (!appendPlain(out, spec, arg)) out += render(spec, arg);
        i = spec.end;
    }
}

std::string ZVError::description() const {
    std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code);
    if (userInfo.empty()) return text + " \"(null)\"";
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo) {
        if (!first) text += ", ";
        first = false;
        text += key + "=" + value;
    }
    return text + "}";
}
