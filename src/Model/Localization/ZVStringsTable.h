#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One strings table of the application bundle ("Localizable.strings", "Error.strings"): the
// platform's old-style text format of `"key" = "value";` entries with /* */ and // comments,
// backslash escapes (\n, \t, \", \\, \Uxxxx, octal ...), unquoted word tokens and the short form
// `"key";` (the value is the key). The file may be UTF-8 (with or without a byte-order mark) or
// UTF-16 with a byte-order mark; values are held as UTF-8.
//
// A damaged file never stops the application: parsing stops at the first fault, keeps the
// entries read before it and reports where it stopped.
class ZVStringsTable {
public:
    ZVStringsTable() = default;

    // Parses the bytes of a strings file. `error`, when given, receives a description of the first
    // fault ("line N: ...") or is cleared when the whole text was read.
    static ZVStringsTable parse(std::string_view bytes, std::string* error = nullptr);
    // Reads and parses a file; nullopt when the file cannot be read.
    static std::optional<ZVStringsTable> load(const std::filesystem::path& path, std::string* error = nullptr);

    std::optional<std::string> value(const std::string& key) const;
    std::size_t size() const { return entries_.size(); }
    const std::map<std::string, std::string>& entries() const { return entries_; }

private:
    std::map<std::string, std::string> entries_;
};
