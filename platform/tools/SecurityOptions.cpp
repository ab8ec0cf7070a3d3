/*
 * Splits a subcommand's arguments into flags with their values and the positional words after
 * them. parse fills one Options object, or returns nullopt at the first error, and the accessors
 * then read from it.
 */
#include "SecurityOptions.h"

namespace simtools::security {

std::optional<Options> Options::parse(const std::vector<std::string>& args, size_t start, const std::string& flagLetters,
                                      std::string* error) {
    Options options;
    size_t i = start;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            ++i;
            break;
        }
        // A lone "-" is no option: it ends the flags and becomes the first positional argument.
        if (word.size() < 2 || word[0] != '-') break;
        for (size_t c = 1; c < word.size(); ++c) {
            char flag = word[c];
            size_t at = flagLetters.find(flag);
            if (flag == ':' || at == std::string::npos) {
                if (error) *error = std::string("illegal option -- ") + flag;
                return std::nullopt;
            }
            // With "a:s:gw", the word "-ga5" records g, then sees the ':' after a and takes "5" as
            // its value.
            bool takesValue = at + 1 < flagLetters.size() && flagLetters[at + 1] == ':';
            if (!takesValue) {
                // The empty entry makes has() true, and value() then returns an empty string, not
                // nullopt.
                options.values_[flag].push_back({});
                continue;
            }
            if (c + 1 < word.size()) {
                options.values_[flag].push_back(word.substr(c + 1));
            } else if (i + 1 < args.size()) {
                options.values_[flag].push_back(args[++i]);
            } else {
                if (error) *error = std::string("option requires an argument -- ") + flag;
                return std::nullopt;
            }
            // The value used up the rest of the word, so its characters must not be read as flags.
            break;
        }
    }
    for (; i < args.size(); ++i) options.positional_.push_back(args[i]);
    return options;
}

std::optional<std::string> Options::value(char flag) const {
    auto it = values_.find(flag);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Options::values(char flag) const {
    auto it = values_.find(flag);
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

}  // namespace simtools::security
