/*
 * Turns the bytes of a strings file into a key-to-value table and looks values up in it. Loading
 * reads the whole file, converts it to UTF-8 without a byte-order mark, and lets a Reader hand out
 * keys, values and punctuation one at a time while parse checks the order of an entry. The Reader
 * keeps the position, the line number and the first error, and parsing stops at that error.
 * Entries completed before it stay in the table, so a caller who needs a whole file must look at
 * the error text too.
 */
#include "Model/Localization/ZVStringsTable.h"

#include <fstream>
#include <sstream>

namespace {

void appendUTF8(std::string& out, char32_t cp) {
    // Surrogate halves and values past the Unicode range have no valid UTF-8 form, so the
    // replacement character is written; callers can pass a lone half without checking.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 with a byte-order mark becomes UTF-8; unpaired surrogates become U+FFFD and an odd
// trailing byte is dropped.
std::string utf16ToUTF8(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) -> char32_t {
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    // Starts after the two-byte mark and needs a full unit, which is what drops an odd last byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step below, with
                // the loop's own, passes all four bytes.
                appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUTF8(out, u);
    }
    return out;
}

std::string normalizedText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return utf16ToUTF8(bytes, false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return utf16ToUTF8(bytes, true);
    // The mark has to go, because its first byte is no word character and would make the first key
    // fail.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    // Bytes without a mark are taken as UTF-8 and passed on unchecked.
    return std::string(bytes);
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// The -1 also covers the '\0' that peek gives at the end of the text, so digit loops stop there.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A single forward pass over the text: every step consumes at least one character, so no input
// can make it loop.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    // Also true after an unterminated comment, so parse must read the error to tell that from a
    // normal end.
    bool atEnd() { return !skipSpaceAndComments() || pos_ >= text_.size(); }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Skips white space and comments; false (with an error) on an unterminated comment.
    bool skipSpaceAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) return fail("unterminated comment");
                while (pos_ < end + 2) advance();
            } else if (c == '/' && peek(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') advance();
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<std::string> readString() {
        if (!skipSpaceAndComments()) return std::nullopt;
        if (pos_ >= text_.size()) return failString("unexpected end of file");
        char c = text_[pos_];
        if (c == '"' || c == '\'') return readQuoted(c);
        if (isWordChar(c)) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && isWordChar(text_[pos_])) advance();
            return text_.substr(start, pos_ - start);
        }
        return failString(std::string("unexpected character '") + c + "'");
    }

    // Consumes `c` after optional space; false without consuming anything else when it is absent.
    bool accept(char c) {
        if (!skipSpaceAndComments()) return false;
        if (pos_ < text_.size() && text_[pos_] == c) {
            advance();
            return true;
        }
        return false;
    }

    bool fail(const std::string& message) {
        // The first message wins: when a broken comment makes accept(';') fail, parse's later
        // complaint about the missing ';' does not hide the cause. The result is always false so
        // that callers can return it directly.
        if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }

private:
    char peek(std::size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    void advance() {
        // Line numbers stay right only if the position moves through here.
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    std::optional<std::string> failString(const std::string& message) {
        fail(message);
        return std::nullopt;
    }

    std::optional<std::string> readQuoted(char quote) {
        std::size_t startLine = line_;
        advance();
        std::string out;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == quote) {
                advance();
                return out;
            }
            if (c != '\\') {
                out += c;
                advance();
                continue;
            }
            advance();
            if (pos_ >= text_.size()) break;
            readEscape(out);
        }
        // Reports the line where the string opened, since the scan has run to the end of the text
        // by now.
        line_ = startLine;
        return failString("unterminated string");
    }

    // Expects the backslash consumed and at least one character left, which readQuoted checks.
    void readEscape(std::string& out) {
        char e = text_[pos_];
        advance();
        switch (e) {
            case 'a': out += '\a'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'v': out += '\v'; return;
            case 'U':
            case 'u': {
                char32_t cp = readHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && peek(0) == '\\' && (peek(1) == 'U' || peek(1) == 'u')) {
                    std::size_t save = pos_, saveLine = line_;
                    advance();
                    advance();
                    char32_t low = readHex4();
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        appendUTF8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                        return;
                    }
                    pos_ = save;
                    line_ = saveLine;
                }
                appendUTF8(out, cp);
                return;
            }
            default:
                break;
        }
        if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            // At most three octal digits in all; \101 is 64 + 1 = 65, the letter A.
            for (int i = 0; i < 2 && peek(0) >= '0' && peek(0) <= '7'; ++i) {
                value = value * 8 + static_cast<unsigned>(peek(0) - '0');
                advance();
            }
            appendUTF8(out, value);
            return;
        }
        out += e;  // \" \' \\ and any other character stand for themselves
    }

    // Up to four hex digits, as the platform reads them.
    char32_t readHex4() {
        char32_t value = 0;
        // Stops early at a character that is no hex digit, which is left for the caller.
        for (int i = 0; i < 4; ++i) {
            int digit = hexValue(peek(0));
            if (digit < 0) break;
            value = value * 16 + static_cast<char32_t>(digit);
            advance();
        }
        return value;
    }

    // Held by reference, so the text must outlive the Reader; parse declares it first.
    const std::string& text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::string error_;
};

}  // namespace

ZVStringsTable ZVStringsTable::parse(std::string_view bytes, std::string* error) {
    ZVStringsTable table;
    const std::string text = normalizedText(bytes);
    Reader reader(text);
    while (!reader.atEnd()) {
        std::optional<std::string> key = reader.readString();
        if (!key) break;
        std::optional<std::string> value;
        if (reader.accept('=')) {
            value = reader.readString();
            if (!value) break;
        } else if (reader.failed()) {
            // accept is false for a broken comment as well as for a missing '=', and only the
            // latter means the short form.
            break;
        } else {
            value = key;  // `"key";` stands for `"key" = "key";`
        }
        if (!reader.accept(';')) {
            reader.fail("expected ';' after the entry for \"" + *key + "\"");
            break;
        }
        // Reached only after the ';', so an unfinished entry is never stored.
        table.entries_[*key] = *value;  // a later entry for the same key wins
    }
    // Set on success too, to an empty string, which clears an old message.
    if (error) *error = reader.error();
    return table;
}

std::optional<ZVStringsTable> ZVStringsTable::load(const std::filesystem::path& path, std::string* error) {
    // Binary mode keeps line-end translation from altering UTF-16 bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit of the output stream, not of the input, and so gives a table
    // without entries.
    bytes << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    // A syntax error still returns a table; nullopt is kept for files that cannot be read.
    return parse(bytes.str(), error);
}

// An entry with an empty value returns an empty string, which differs from nullopt for a missing
// key.
std::optional<std::string> ZVStringsTable::value(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}
