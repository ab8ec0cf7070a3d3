/*
 * Looks up the number through a lower-cased copy of the name, so "PEAP" finds 25.
 */
#include "Model/WLANProfile/ZVEAPMethodTypes.h"

#include <algorithm>
#include <cctype>
#include <map>

std::optional<int> ZVEAPMethodTypeForMethod(const std::optional<std::string>& method) {
    // Built on first use and kept for the process.
    static const std::map<std::string, int> methodTypes = {{"ttls", 21}, {"peap", 25}, {"tls", 13}};
    if (!method) return std::nullopt;
    std::string lowered = *method;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = methodTypes.find(lowered);
    if (it == methodTypes.end()) return std::nullopt;
    return it->second;
}
