#pragma once
#include <string>

// The small piece of AppleScript grammar the simulated Mac understands (the osascript stand-in and
// the in-process AppleScript host share it): a cursor over one script line with words, string
// literals and identifiers. Errors carry AppleScript's error number.
namespace simmac {

struct AppleScriptError {
    std::string text;
    int number;
    bool positioned = false;  // the text already starts with osascript's "start:end: " range
};

class AppleScriptScanner {
public:
    explicit AppleScriptScanner(std::string line) : s_(std::move(line)) {}

    void skipSpace();
    bool atEnd();
    // Consumes the words when they come next (case-insensitive, separated by white space).
    bool accept(const std::string& words);
    // accept, or a syntax error (-2741).
    void expect(const std::string& words);
    // A string literal with the escapes \" \\ \n \t \r.
    std::string stringLiteral();
    std::string identifier();

private:
    std::string s_;
    size_t i_ = 0;
};

}  // namespace simmac
