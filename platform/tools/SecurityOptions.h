#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// Option parsing as the real `security` subcommands do it (BSD getopt): single-letter flags that
// may be combined ("-ws" is -w then -s), a flag that takes a value takes the rest of its word or
// the next argument, and parsing stops at the first argument that is not an option.
namespace simtools::security {

class Options {
public:
    // flagLetters: letters of the accepted flags, a ':' after each one that takes a value ("a:s:gw").
    // Returns nullopt (and sets error) on an unknown flag or a missing value.
    static std::optional<Options> parse(const std::vector<std::string>& args, size_t start, const std::string& flagLetters,
                                        std::string* error);

    bool has(char flag) const { return values_.count(flag) > 0; }
    // The last value given for a flag.
    std::optional<std::string> value(char flag) const;
    // Every value given for a repeatable flag, in order.
    std::vector<std::string> values(char flag) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    std::map<char, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
};

}  // namespace simtools::security
