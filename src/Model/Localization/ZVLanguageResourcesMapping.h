#pragma once
#include <map>
#include <optional>
#include <string>

// The fixed tables that connect the document's numeric text ids, the IDS_ resource IDs the code
// asks for, and the keys of the built-in strings tables. Each table is built once, on first use,
// and never changes afterwards, so it can be read from any thread.
class ZVLanguageResourcesMapping {
public:
    ZVLanguageResourcesMapping() = delete;

    // Text id (decimal string, compared exactly as written) -> resource ID.
    static const std::map<std::string, std::string>& languageResourceIDMapping();
    // Resource ID -> text id; the swap of languageResourceIDMapping.
    static const std::map<std::string, std::string>& reverseLanguageResourceIDMapping();
    // Resource ID -> key in the built-in strings tables; nullopt marks a resource ID that has no
    // built-in text at all (only the document can supply one).
    static const std::map<std::string, std::optional<std::string>>& buildInLocalizationKeysMapping();
};
