#include "Controllers/PromptHandlers/ZVIdentityFormatCheck.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "Model/Credentials/ZVCredentials.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"

namespace {

// A document's Base64 text decoded as UTF-8; nothing when absent or not UTF-8, as the platform's
// string decoding gives nil for bytes that are not UTF-8.
std::optional<std::string> decodedText(const std::optional<std::string>& base64) {
    if (!base64) return std::nullopt;
    std::string bytes = ZVBase64::decodeToString(*base64);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    return bytes;
}

void printToStandardOutput(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

struct CompiledRegex {
    regex_t regex{};
    bool compiled = false;
    ~CompiledRegex() {
        if (compiled) regfree(&regex);
    }
};

// The end of the bracket expression opening at `open` ("[^]a-z[:digit:]]"): the index of its "]",
// or the pattern's length when it does not close.
size_t endOfBracket(const std::string& pattern, size_t open) {
    size_t i = open + 1;
    if (i < pattern.size() && pattern[i] == '^') ++i;
    if (i < pattern.size() && pattern[i] == ']') ++i;
    while (i < pattern.size() && pattern[i] != ']') {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '[' && (next == ':' || next == '.' || next == '=')) {
            size_t close = pattern.find(std::string{next, ']'}, i + 2);
            if (close == std::string::npos) return pattern.size();
            i = close + 2;
        } else {
            ++i;
        }
    }
    return i;
}

// A bound "{m}", "{m,}", "{m,n}" or (as the C library also reads it) "{,n}" at `open`: its
// highest count (saturated) and the index of its "}"; nothing when the text there is no bound.
struct Interval {
    uint64_t highest = 0;
    size_t close = 0;
};
std::optional<Interval> intervalAt(const std::string& pattern, size_t open) {
    size_t j = open + 1;
    uint64_t counts[2] = {0, 0};
    bool digits[2] = {false, false};
    bool comma = false;
    for (int k = 0; k < 2; ++k) {
        for (; j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])); ++j) {
            counts[k] = std::min<uint64_t>(counts[k] * 10 + static_cast<uint64_t>(pattern[j] - '0'), 100000);
            digits[k] = true;
        }
        if (k == 1 || j >= pattern.size() || pattern[j] != ',') break;
        comma = true;
        ++j;
    }
    if ((!digits[0] && !comma) || j >= pattern.size() || pattern[j] != '}') return std::nullopt;
    // "{m,}" is m copies and a loop.
    return Interval{!comma ? counts[0] : digits[1] ? std::max(counts[0], counts[1]) : counts[0] + 1, j};
}

// Why the C library must not compile the pattern, if it must not. Its compiler copies a repeated
// part once per repetition ("x{3}" becomes "xxx", "x+" becomes "xx*"), so nested repetitions
// multiply, and its time and memory grow faster still: "((a+)+)+..." a few dozen deep, or
// "((a*)*){0,255}", take gigabytes or minutes. The nodes are counted out before it runs, and
// nesting is bounded. Three things the system's own library never accepted in extended
// expressions are refused as well: a repetition of a repetition ("a**", whose closures the C
// library computes in exponential time), counts above 255 (its RE_DUP_MAX) and back-references,
// whose matching can take exponential time.
std::optional<std::string> tooComplex(const std::string& pattern) {
    if (pattern.size() > ZVIdentityFormatCheck::kMaxTextLength) return "pattern too long";
    constexpr uint64_t kSaturated = uint64_t{1} << 40;
    constexpr size_t kMaxNesting = 20;
    struct Group {
        uint64_t nodes = 0;  // so far
        uint64_t last = 0;   // of the last item, which a repetition applies to
    };
    std::vector<Group> groups(1);
    auto item = [&](uint64_t nodes) {
        Group& group = groups.back();
        group.nodes = std::min(kSaturated, group.nodes + nodes);
        group.last = nodes;
    };
    bool afterRepetition = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        std::optional<uint64_t> copies;
        if (c == '*' || c == '?') {
            copies = 1;
        } else if (c == '+') {
            copies = 2;
        } else if (c == '{') {
            if (std::optional<Interval> interval = intervalAt(pattern, i)) {
                if (interval->highest > 255) return "repetition count above 255";
                copies = std::max<uint64_t>(1, interval->highest);
                i = interval->close;
            }
        }
        if (copies) {
            if (afterRepetition) return "repetition-operator operand invalid";
            afterRepetition = true;
            Group& group = groups.back();  // each copy, and one node more per copy
            const uint64_t grown = std::min(kSaturated, (group.last + 1) * *copies);
            group.nodes = std::min(kSaturated, group.nodes - group.last + grown);
            group.last = grown;
            continue;
        }
        afterRepetition = false;
        if (c == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
                return "back-references are not supported";
            ++i;
            item(1);
        } else if (c == '[') {
            i = endOfBracket(pattern, i);
            item(1);
        } else if (c == '(') {
            if (groups.size() > kMaxNesting) return "parentheses nested too deeply";
            groups.emplace_back();
        } else if (c == ')' && groups.size() > 1) {
            const uint64_t inner = groups.back().nodes;
            groups.pop_back();
            item(inner + 2);
        } else if (c == '|') {
            item(1);
            groups.back().last = 0;
        } else {
            item(1);
        }
    }
    uint64_t nodes = 0;
    for (const Group& group : groups) nodes = std::min(kSaturated, nodes + group.nodes);
    if (nodes > ZVIdentityFormatCheck::kMaxPatternNodes) return "pattern too complex";
    return std::nullopt;
}

// Compiles as an extended, newline-sensitive expression; a pattern the library refuses, or that
// is too large to hand it, is printed with the reason.
bool compile_regex(CompiledRegex& compiled, const std::string& pattern) {
    if (std::optional<std::string> reason = tooComplex(pattern)) {
        printToStandardOutput(ZVStringWithFormat("Regex error compiling '%s': %s\n", pattern, *reason));
        return false;
    }
    int status = regcomp(&compiled.regex, pattern.c_str(), REG_EXTENDED | REG_NEWLINE);
    if (status != 0) {
        char reason[256];
        regerror(status, &compiled.regex, reason, sizeof reason);
        printToStandardOutput(ZVStringWithFormat("Regex error compiling '%s': %s\n", pattern, std::string(reason)));
        return false;
    }
    compiled.compiled = true;
    return true;
}

constexpr size_t kMaxGroups = 10;

bool only_match_regex(const CompiledRegex& compiled, const std::string& text) {
    regmatch_t groups[kMaxGroups];
    if (regexec(&compiled.regex, text.c_str(), kMaxGroups, groups, 0) != 0) {
        printToStandardOutput("No more matches.\n");
        return false;
    }
    return true;
}

// The template with "$1" to "$9" filled from one match of the user name (stopping at the first
// group that took no part), then cleaned of references left over and of doubled backslashes.
std::optional<std::string> match_and_replace_regex(const CompiledRegex& compiled, const std::string& text,
                                                   std::string replacement) {
    regmatch_t groups[kMaxGroups];
    if (regexec(&compiled.regex, text.c_str(), kMaxGroups, groups, 0) != 0) {
        ZVNSLog("No more matches.\n");
        return std::nullopt;
    }
    for (size_t i = 1; i < kMaxGroups; ++i) {
        if (groups[i].rm_so < 0) break;
        std::string group = text.substr(static_cast<size_t>(groups[i].rm_so),
                                        static_cast<size_t>(groups[i].rm_eo - groups[i].rm_so));
        replacement = ZVIdentityFormatCheck::replace_str(replacement, "$" + std::to_string(i), group);
        // The system rewrote names in a buffer of 1,024 bytes; a group's text may name the next
        // group again, so an unbounded rewrite would grow with every group.
        if (replacement.size() > ZVIdentityFormatCheck::kMaxTextLength) return std::nullopt;
    }
    for (size_t k = 0; k <= replacement.size(); ++k)
        replacement = ZVIdentityFormatCheck::replace_str(replacement, "$" + std::to_string(k), "");
    return ZVIdentityFormatCheck::replace_str(replacement, "\\\\", "\\");
}

}  // namespace

std::string ZVIdentityFormatCheck::replace_str(const std::string& text, const std::string& what,
                                               const std::string& with) {
    if (what.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    return out.append(text, from, std::string::npos);
}

std::string ZVIdentityFormatCheck::dollarTemplate(const std::string& replacement) {
    // One pass: a digit's value decides alone, since the references were always replaced group
    // number by group number, for every number up to the template's length.
    std::string out = replacement;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const char digit = out[i + 1];
        if (out[i] == '\\' && std::isdigit(static_cast<unsigned char>(digit)) &&
            static_cast<size_t>(digit - '0') <= out.size())
            out[i] = '$';
    }
    return out;
}

ZVIdentityFormatCheck::Result ZVIdentityFormatCheck::check(const ZVCredentials& credentials,
                                                           const std::string& userName, bool lionOrLater) {
    std::optional<std::string> pattern = decodedText(credentials.matchText());
    if (!pattern || (lionOrLater && pattern->empty())) return {true, std::nullopt};
    std::string replacement = decodedText(credentials.replaceText()).value_or("");
    if (!replacement.empty()) replacement = dollarTemplate(replacement);
    return lionOrLater ? checkWithICU(*pattern, replacement, userName)
                       : checkWithPOSIX(*pattern, replacement, userName);
}

ZVIdentityFormatCheck::Result ZVIdentityFormatCheck::checkWithICU(const std::string& pattern,
                                                                  const std::string& replacement,
                                                                  const std::string& userName) {
    if (pattern.size() > kMaxTextLength || replacement.size() > kMaxTextLength || userName.size() > kMaxTextLength)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return {};
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(userName);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(name, status));
    if (U_FAILURE(status) || !matcher) return {};
    // The matcher's time adds up over every match it finds until it is reset, and it is never
    // reset here: the limit holds for the whole check of the name.
    matcher->setTimeLimit(kMaxMatchTime, status);

    const icu::UnicodeString templateText = icu::UnicodeString::fromUTF8(replacement);
    icu::UnicodeString replaced;
    size_t matches = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        ++matches;
        if (replacement.empty()) continue;
        // A template that names a group the pattern lacks cannot be expanded: the name is refused
        // rather than stored half-rewritten.
        matcher->appendReplacement(replaced, templateText, status);
        if (U_FAILURE(status) || replaced.length() > static_cast<int32_t>(kMaxTextLength)) return {};
    }
    if (U_FAILURE(status) || matches == 0) return {};
    if (replacement.empty()) return {true, std::nullopt};
    matcher->appendTail(replaced);
    std::string rewritten;
    replaced.toUTF8String(rewritten);
    if (rewritten.size() > kMaxTextLength) return {};
    return {true, rewritten};
}

ZVIdentityFormatCheck::Result ZVIdentityFormatCheck::checkWithPOSIX(const std::string& pattern,
                                                                    const std::string& replacement,
                                                                    const std::string& userName) {
    if (replacement.size() > kMaxTextLength || userName.size() > kMaxTextLength) return {};
    CompiledRegex compiled;
    if (!compile_regex(compiled, pattern)) return {};
    if (replacement.empty()) return {only_match_regex(compiled, userName), std::nullopt};
    std::optional<std::string> result = match_and_replace_regex(compiled, userName, replacement);
    if (!result) return {};
    if (result->empty()) return {true, std::nullopt};
    return {true, result};
}
