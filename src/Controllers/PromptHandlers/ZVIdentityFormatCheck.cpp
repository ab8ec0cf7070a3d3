#include "Controllers/PromptHandlers/ZVIdentityFormatCheck.h"

#include <regex.h>

#include <cstdio>
#include <memory>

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

// Compiles as an extended, newline-sensitive expression; a pattern the library refuses is printed
// with the library's reason.
bool compile_regex(CompiledRegex& compiled, const std::string& pattern) {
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
    }
    for (size_t k = 0; k <= replacement.size(); ++k)
        replacement = ZVIdentityFormatCheck::replace_str(replacement, "$" + std::to_string(k), "");
    return ZVIdentityFormatCheck::replace_str(replacement, "\\\\", "\\");
}

}  // namespace

std::string ZVIdentityFormatCheck::replace_str(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string ZVIdentityFormatCheck::dollarTemplate(std::string replacement) {
    for (size_t n = 0; n <= replacement.size(); ++n)
        replacement = replace_str(replacement, "\\" + std::to_string(n), "$" + std::to_string(n));
    return replacement;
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
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return {};
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(userName);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(name, status));
    if (U_FAILURE(status) || !matcher) return {};
    size_t matches = 0;
    while (matcher->find(status) && U_SUCCESS(status)) ++matches;
    if (U_FAILURE(status) || matches == 0) return {};
    if (replacement.empty()) return {true, std::nullopt};
    matcher->reset();
    icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    // A template that names a group the pattern lacks cannot be expanded: the name is refused
    // rather than stored half-rewritten.
    if (U_FAILURE(status)) return {};
    std::string rewritten;
    replaced.toUTF8String(rewritten);
    return {true, rewritten};
}

ZVIdentityFormatCheck::Result ZVIdentityFormatCheck::checkWithPOSIX(const std::string& pattern,
                                                                    const std::string& replacement,
                                                                    const std::string& userName) {
    CompiledRegex compiled;
    if (!compile_regex(compiled, pattern)) return {};
    if (replacement.empty()) return {only_match_regex(compiled, userName), std::nullopt};
    std::optional<std::string> result = match_and_replace_regex(compiled, userName, replacement);
    if (!result) return {};
    if (result->empty()) return {true, std::nullopt};
    return {true, result};
}
