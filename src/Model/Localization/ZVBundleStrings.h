#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The application's built-in strings tables: <resources>/<language>.lproj/<table>.strings.
// Tables are read once per file and kept; reading is safe from any thread.
class ZVBundleStrings {
public:
    ZVBundleStrings() = delete;

    static constexpr const char* ZVDefaultStringsTable = "Localizable";
    static constexpr const char* ZVErrorStringsTable = "Error";

    // The folder that holds the language folders: the bundle's resources folder, unless a test or
    // the demo points elsewhere. Changing the override forgets every table read so far.
    static std::filesystem::path resourcesDirectory();
    static void setResourcesDirectoryOverride(std::optional<std::filesystem::path> directory);

    // Whether the application ships a language folder for `language` ("en", "de-CH").
    static bool hasLocalization(const std::string& language);

    // The entry for `key` in one table of one language folder; nullopt when the folder, the table
    // or the entry is missing.
    static std::optional<std::string> stringForKey(const std::string& key, const std::string& table,
                                                   const std::string& language);

    // The language the application runs in: the first preferred language (as given, then cut
    // before its first "-") that has a language folder; "en" when none has.
    static std::string currentLocalization();

    // The entry for `key` in `table` of the current localization, or the key itself when the
    // table has no entry for it.
    static std::string localizedString(const std::string& key, const std::string& table = ZVDefaultStringsTable);
};
