/*
 * Both fill functions look for candidates in the text, let isUnescapedPercent reject those that
 * belong to a "%%", and splice the value in place of the one they settle on. One scans forward and
 * the other backward, and a text without a match comes back unchanged.
 */
#include "Model/Localization/ZVTextFormat.h"

#include <array>

namespace ZVTextFormat {

namespace {

// Whether the "%" at `pos` starts a conversion rather than being the second half of "%%".
bool isUnescapedPercent(std::string_view text, std::size_t pos) {
    // Counts the "%" signs directly before pos; an even run pairs off among itself. In "%%@" the
    // sign at 1 has a run of 1 and is plain text, while in "%%%@" the sign at 2 has a run of 2 and
    // starts a conversion.
    std::size_t run = 0;
    while (pos > run && text[pos - run - 1] == '%') ++run;
    return run % 2 == 0;
}

}  // namespace

std::string fillingObjectPlaceholder(std::string_view text, std::string_view value) {
    for (std::size_t pos = text.find("%@"); pos != std::string_view::npos; pos = text.find("%@", pos + 1)) {
        if (!isUnescapedPercent(text, pos)) continue;
        std::string out(text.substr(0, pos));
        out += value;
        out += text.substr(pos + 2);
        return out;
    }
    return std::string(text);
}

std::string fillingIntegerPlaceholder(std::string_view text, long value) {
    static constexpr std::array<std::string_view, 4> placeholders = {"%ld", "%li", "%d", "%i"};
    std::size_t bestPos = std::string_view::npos, bestLength = 0;
    // The scan has to end at pos 0, because pos - 1 would wrap round to npos and rfind would start
    // again from the end.
    for (std::size_t pos = text.rfind('%'); pos != std::string_view::npos; pos = pos == 0 ? std::string_view::npos : text.rfind('%', pos - 1)) {
        if (!isUnescapedPercent(text, pos)) continue;
        for (std::string_view placeholder : placeholders) {
            if (text.substr(pos, placeholder.size()) == placeholder) {
                bestPos = pos;
                bestLength = placeholder.size();
                break;
            }
        }
        if (bestPos != std::string_view::npos) break;
    }
    if (bestPos == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, bestPos));
    out += std::to_string(value);
    out += text.substr(bestPos + bestLength);
    return out;
}

}  // namespace ZVTextFormat
