#include "platform/UserDefaults.h"

#include <plist/plist.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Machine.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::map<std::string, UserDefaults::Value> readPlist(const fs::path& file) {
    std::map<std::string, UserDefaults::Value> values;
    std::ifstream in(file, std::ios::binary);
    if (!in) return values;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return values;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t node = nullptr;
            plist_dict_next_item(root, it, &key, &node);
            if (!key) break;
            switch (plist_get_node_type(node)) {
                case PLIST_BOOLEAN: {
                    uint8_t b = 0;
                    plist_get_bool_val(node, &b);
                    values[key] = b != 0;
                    break;
                }
                case PLIST_UINT: {
                    uint64_t u = 0;
                    plist_get_uint_val(node, &u);
                    values[key] = static_cast<long long>(u);
                    break;
                }
                case PLIST_REAL: {
                    double d = 0;
                    plist_get_real_val(node, &d);
                    values[key] = d;
                    break;
                }
                case PLIST_STRING: {
                    char* s = nullptr;
                    plist_get_string_val(node, &s);
                    values[key] = std::string(s ? s : "");
                    free(s);
                    break;
                }
                default:
                    break;  // kinds the app never stores
            }
            free(key);
        }
        free(it);
    }
    plist_free(root);
    return values;
}

bool writePlist(const fs::path& file, const std::map<std::string, UserDefaults::Value>& values) {
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : values) {
        plist_t node = std::visit(
            [](const auto& v) -> plist_t {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) return plist_new_bool(v ? 1 : 0);
                else if constexpr (std::is_same_v<T, long long>) return plist_new_uint(static_cast<uint64_t>(v));
                else if constexpr (std::is_same_v<T, double>) return plist_new_real(v);
                else return plist_new_string(v.c_str());
            },
            value);
        plist_dict_set_item(root, key.c_str(), node);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    tmp += ".tmp";
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(xml, length);
        ok = static_cast<bool>(out);
    }
    plist_to_xml_free(xml);
    if (ok) {
        fs::rename(tmp, file, ec);
        ok = !ec;
    }
    return ok;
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
    if (values_.erase(key) > 0) save();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loadIfNeeded();
    return save();
}

}  // namespace platform
