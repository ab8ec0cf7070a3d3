/*
 * Keeps a map of typed settings in memory, backed by one property list under the simulated
 * machine's home directory. Public reads and writes lock the mutex and call loadIfNeeded before
 * touching the map, and the typed getters get both by going through objectForKey. A change is
 * written out at once as the whole map. save writes to the path last loaded from, so loadIfNeeded
 * has to run before it.
 */
#include "platform/UserDefaults.h"

#include <filesystem>
#include <optional>

#include "Machine.h"
#include "PropertyList.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The values of the kinds the app stores; others are left out.
std::map<std::string, UserDefaults::Value> readPlist(const fs::path& file) {
    std::map<std::string, UserDefaults::Value> values;
    std::optional<nlohmann::ordered_json> root = simmac::readPropertyListFile(file);
    // A file that can't be read, or whose root is no dictionary, gives an empty map rather than an
    // error.
    if (!root || !root->is_object()) return values;
    for (const auto& [key, value] : root->items()) {
        if (value.is_boolean()) values[key] = value.get<bool>();
        else if (value.is_number_integer()) values[key] = value.get<long long>();
        else if (value.is_number_float()) values[key] = value.get<double>();
        else if (value.is_string()) values[key] = value.get<std::string>();
    }
    return values;
}

bool writePlist(const fs::path& file, const std::map<std::string, UserDefaults::Value>& values) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    // A C++17 lambda can't capture a structured binding directly, hence the init-capture of key.
    for (const auto& [key, value] : values) std::visit([&, &key = key](const auto& v) { root[key] = v; }, value);
    return simmac::writePropertyListFile(file, root);
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

const char* UserDefaults::domain() {
    return "com.tornvale.TornvaleVantrel";
}

std::string UserDefaults::filePath() {
    return (simmac::homeDirectory() / "Library/Preferences" / (std::string(domain()) + ".plist")).string();
}

// The path is worked out afresh on each call, so a changed home directory replaces the whole map.
// While the path stays the same, the file is not read again.
void UserDefaults::loadIfNeeded() {
    std::string path = filePath();
    if (path == loadedFrom_) return;
    values_ = readPlist(path);
    loadedFrom_ = path;
}

bool UserDefaults::save() {
    return writePlist(loadedFrom_, values_);
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loadIfNeeded();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
}

bool UserDefaults::boolForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (!value) return false;
    if (auto b = std::get_if<bool>(&*value)) return *b;
    if (auto i = std::get_if<long long>(&*value)) return *i != 0;
    if (auto d = std::get_if<double>(&*value)) return *d != 0;
    // Texts read as the system does: "YES"/"true" or a non-zero number.
    const std::string& s = std::get<std::string>(*value);
    if (s.empty()) return false;
    // Only the first character counts: "Yes" and "10" give true, "no" and "0" give false.
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

void UserDefaults::setObject(const std::string& key, const Value& value) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loadIfNeeded();
    values_[key] = value;
    save();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loadIfNeeded();
    // Removing a key that isn't there leaves the file untouched.
    if (values_.erase(key) > 0) save();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loadIfNeeded();
    return save();
}

}  // namespace platform
