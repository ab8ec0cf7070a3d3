/*
 * Finds built-in texts by going from the resources folder to a language folder to a table file,
 * then reading the key from the parsed table. Lookups share one process-wide state, guarded by a
 * mutex, that holds the folder override and the tables read so far. localizedString settles on one
 * language before it looks, so a key missing there yields the key itself and not another
 * language's text.
 */
#include "Model/Localization/ZVBundleStrings.h"

#include <map>
#include <memory>
#include <mutex>

#include "Model/Localization/ZVStringsTable.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"

namespace {

struct State {
    std::mutex mutex;
    std::optional<std::filesystem::path> override;
    // Tables by file path; null for a file that is missing or unreadable.
    std::map<std::filesystem::path, std::shared_ptr<const ZVStringsTable>> tables;
};

State& state() {
    static State s;
    return s;
}

std::filesystem::path languageFolder(const std::filesystem::path& resources, const std::string& language) {
    return resources / (language + ".lproj");
}

std::shared_ptr<const ZVStringsTable> tableAt(const std::filesystem::path& path) {
    State& s = state();
    {
        // The lock is released before the file is read, so two threads may load the same path at
        // once; the emplace below keeps the first result and hands it to both.
        std::lock_guard lock(s.mutex);
        auto it = s.tables.find(path);
        if (it != s.tables.end()) return it->second;
    }
    std::string error;
    std::optional<ZVStringsTable> table = ZVStringsTable::load(path, &error);
    std::shared_ptr<const ZVStringsTable> loaded;
    if (table) {
        // A damaged table still serves the entries before the fault; say where it stopped so
        // the missing texts can be explained.
        if (!error.empty())
            ZVUtils::TVLLOG(MyTNLogLevelError, "Strings table %@ is damaged, %@", path.string(), error);
        loaded = std::make_shared<const ZVStringsTable>(std::move(*table));
    }
    std::lock_guard lock(s.mutex);
    // A failed load is stored as null too, so a file that appears later goes unnoticed until the
    // override is set again.
    return s.tables.emplace(path, loaded).first->second;
}

}  // namespace

std::filesystem::path ZVBundleStrings::resourcesDirectory() {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.override) return *s.override;
    }
    return platform::Bundle::resourcePath();
}

void ZVBundleStrings::setResourcesDirectoryOverride(std::optional<std::filesystem::path> directory) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.override = std::move(directory);
    s.tables.clear();
}

bool ZVBundleStrings::hasLocalization(const std::string& language) {
    // An empty name would look for a folder called just ".lproj", and a slash would spread the
    // name over several path components.
    if (language.empty() || language.find('/') != std::string::npos) return false;
    // With an error code passed in, a folder that can't be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_directory(languageFolder(resourcesDirectory(), language), ec);
}

std::optional<std::string> ZVBundleStrings::stringForKey(const std::string& key, const std::string& table,
                                                         const std::string& language) {
    if (!hasLocalization(language)) return std::nullopt;
    auto strings = tableAt(languageFolder(resourcesDirectory(), language) / (table + ".strings"));
    if (!strings) return std::nullopt;
    return strings->value(key);
}

std::string ZVBundleStrings::currentLocalization() {
    for (const std::string& preferred : platform::Locale::preferredLanguages()) {
        if (hasLocalization(preferred)) return preferred;
        // "de-CH" becomes "de"; without a dash, find returns npos and substr keeps the whole text.
        std::string language = preferred.substr(0, preferred.find('-'));
        if (hasLocalization(language)) return language;
    }
    return "en";
}

std::string ZVBundleStrings::localizedString(const std::string& key, const std::string& table) {
    return stringForKey(key, table, currentLocalization()).value_or(key);
}
