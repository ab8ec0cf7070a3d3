/*
 * Cuts a semicolon-separated text into pieces in one left-to-right scan.
 */
#include "Model/Parser/WLANProfile/ZVServerNamesSplitting.h"

std::vector<std::string> ZVSplitServerNames(const std::optional<std::string>& text) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    std::string::size_type start = 0;
    for (;;) {
        auto separator = text->find(';', start);
        if (separator == std::string::npos) {
            // After a trailing ";" start equals the text's size, for which substr gives "" rather
            // than throwing.
            pieces.push_back(text->substr(start));
            return pieces;
        }
        pieces.push_back(text->substr(start, separator - start));
        start = separator + 1;
    }
}
