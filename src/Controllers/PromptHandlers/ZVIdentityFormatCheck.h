#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ZVCredentials;

// The check of a typed user name against a credential's identity format, and its rewrite. From
// 10.7 the platform's (ICU) regular expressions serve; before 10.7 POSIX extended ones, with
// their own substitution rules. Toolkit-free and stateless.
//
// The pattern and template come from the document and the name from the user, so each check is
// bounded: texts longer than kMaxTextLength bytes fail it, ICU stops matching after kMaxMatchTime
// units of its match engine's time for the whole name, and a POSIX pattern that the C library
// would take too long to compile or match (too large once its repetitions are counted out, or
// what the system's own library refused) fails before the library sees it. A rewritten name
// longer than kMaxTextLength bytes fails too.
class ZVIdentityFormatCheck {
public:
    ZVIdentityFormatCheck() = delete;

    // Bytes of a pattern, a template, a user name and a rewritten user name.
    static constexpr size_t kMaxTextLength = 1024;
    // ICU's time units (about a millisecond each) for the whole check of one name.
    static constexpr int32_t kMaxMatchTime = 250;
    // The most nodes a POSIX pattern may compile to, repetitions counted out.
    static constexpr uint64_t kMaxPatternNodes = 600;

    struct Result {
        bool passed = false;
        // The user name to store as "login" when the check rewrote it (may be empty from 10.7).
        std::optional<std::string> rewritten;
    };

    // The credential's "matchText" and "replaceText" decoded (Base64, then UTF-8), then the check
    // of the running system's engine. A missing pattern (or, from 10.7, an empty one) passes the
    // name unchanged.
    static Result check(const ZVCredentials& credentials, const std::string& userName, bool lionOrLater);

    // The two engines, on decoded texts. The template is taken as written: call
    // dollarTemplate first for a document's backslash references.
    static Result checkWithICU(const std::string& pattern, const std::string& replacement, const std::string& userName);
    static Result checkWithPOSIX(const std::string& pattern, const std::string& replacement,
                                 const std::string& userName);

    // The document writes group references as "\1"; both engines want "$1". A backslash followed
    // by a digit d becomes "$d" when d is at most the template's length in bytes, as the system
    // has always expanded them (so a short "\9" stays as written).
    static std::string dollarTemplate(const std::string& replacement);
    // Every occurrence of `what` in `text` replaced by `with`, scanning past each replacement.
    static std::string replace_str(const std::string& text, const std::string& what, const std::string& with);
};
