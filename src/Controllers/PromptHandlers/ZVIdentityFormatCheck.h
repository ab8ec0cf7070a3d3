#pragma once
#include <optional>
#include <string>

class ZVCredentials;

// The check of a typed user name against a credential's identity format, and its rewrite. From
// 10.7 the platform's (ICU) regular expressions serve; before 10.7 POSIX extended ones, with
// their own substitution rules. Toolkit-free and stateless.
class ZVIdentityFormatCheck {
public:
    ZVIdentityFormatCheck() = delete;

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

    // The document writes group references as "\1"; both engines want "$1".
    static std::string dollarTemplate(std::string replacement);
    // Every occurrence of `what` in `text` replaced by `with`, scanning past each replacement.
    static std::string replace_str(std::string text, const std::string& what, const std::string& with);
};
