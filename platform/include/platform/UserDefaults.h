#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// The application's user defaults, kept as a property list in the simulated home's
// Library/Preferences. Every change is saved to disk at once, so values outlive the process; an
// absent key differs from a stored false or empty text.
class UserDefaults {
public:
    using Value = std::variant<bool, long long, double, std::string>;

    // The app's defaults on the current machine (re-read when the machine folder changes).
    static UserDefaults& standard();
    // The application's defaults domain, the file's base name.
    static const char* domain();

    std::optional<Value> objectForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);  // nil unless a text is stored
    bool boolForKey(const std::string& key);                          // false when absent
    bool hasKey(const std::string& key) { return objectForKey(key).has_value(); }

    void setObject(const std::string& key, const Value& value);
    void setBool(const std::string& key, bool value) { setObject(key, Value(value)); }
    void setString(const std::string& key, const std::string& value) { setObject(key, Value(value)); }
    void removeObjectForKey(const std::string& key);

    // Saves to disk (changes are saved as they are made; this re-saves). False when writing failed.
    bool synchronize();

    // Where the values are stored.
    std::string filePath();

private:
    UserDefaults() = default;
    void loadIfNeeded();
    bool save();

    std::recursive_mutex mutex_;
    std::string loadedFrom_;
    std::map<std::string, Value> values_;
};

}  // namespace platform
