#pragma once
#include <optional>
#include <string>

// Text in the legacy encodings some files need (Firefox reads its auto-configuration files as
// Windows-1250), converted with iconv. Text inside the app is UTF-8.
class ZVTextEncoding {
public:
    ZVTextEncoding() = delete;

    static constexpr const char* kWindows1250 = "WINDOWS-1250";
    static constexpr const char* kUTF8 = "UTF-8";

    // The bytes converted from one encoding to another; nil when the input is not valid in its
    // encoding or a character has no form in the target (nothing is silently dropped).
    static std::optional<std::string> convert(const std::string& bytes, const char* from, const char* to);

    // A file's text in the encoding, as UTF-8; nil when unreadable or not valid in the encoding.
    static std::optional<std::string> stringWithContentsOfFile(const std::string& path, const char* encoding);
    // Writes UTF-8 text in the encoding. Atomically: into a new file beside it, then renamed over
    // the path. False when a character has no form in the encoding or the write fails.
    static bool writeToFileAtomically(const std::string& text, const std::string& path, const char* encoding);
};
