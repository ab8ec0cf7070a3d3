/*
 * Moves a cursor over the script text, each successful call leaving it just past what it read.
 * Callers chain accept, expect and stringLiteral, then use atEnd to make sure nothing is left
 * over. A newline is not skipped as blank space, so it counts as remaining script.
 */
#include "AppleScriptScanner.h"

#include <cctype>
#include <sstream>

namespace simmac {

void AppleScriptScanner::skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
}

bool AppleScriptScanner::atEnd() {
    skipSpace();
    return i_ >= s_.size();
}

// All or nothing: when a later word fails, the cursor returns to where it was, so the caller can
// try another form. Words match as prefixes, without a check for a word boundary: "activate"
// matches the start of "activated" and leaves "d" for atEnd to find.
bool AppleScriptScanner::accept(const std::string& words) {
    size_t save = i_;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        skipSpace();
        if (s_.size() - i_ < word.size()) {
            i_ = save;
            return false;
        }
        for (size_t k = 0; k < word.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(s_[i_ + k])) != std::tolower(static_cast<unsigned char>(word[k]))) {
                i_ = save;
                return false;
            }
        }
        i_ += word.size();
    }
    return true;
}

void AppleScriptScanner::expect(const std::string& words) {
    if (!accept(words)) throw AppleScriptError{"syntax error: Expected \"" + words + "\".", -2741};
}

std::string AppleScriptScanner::stringLiteral() {
    skipSpace();
    if (i_ >= s_.size() || s_[i_] != '"') throw AppleScriptError{"syntax error: Expected string.", -2741};
    ++i_;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
        char c = s_[i_++];
        if (c == '\\') {
            if (i_ >= s_.size()) break;
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                default: out += e; break;
            }
        } else {
            out += c;
        }
    }
    // Also reached when the text ends right after a backslash.
    if (i_ >= s_.size()) throw AppleScriptError{"syntax error: Expected \"\"\" but found end of script.", -2741};
    ++i_;
    return out;
}

std::string AppleScriptScanner::identifier() {
    skipSpace();
    size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    if (start == i_) throw AppleScriptError{"syntax error: Expected variable name.", -2741};
    return s_.substr(start, i_ - start);
}

}  // namespace simmac
