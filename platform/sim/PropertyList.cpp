/*
 * Converts property lists to and from ordered JSON, using libplist for the parsing and the XML.
 * Reading goes from file to bytes to a libplist tree, which toJson walks recursively; writing runs
 * the other way through toPlist. JSON has no data or date type, so these travel as objects with a
 * single marker key, which both directions must agree on.
 */
#include "PropertyList.h"

#include "FileWrite.h"
#include "SimBase64.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace simmac {
namespace {

constexpr const char* kDataKey = "$data";
constexpr const char* kDateKey = "$date";

// Only roots belong in a PlistPtr: plist_free releases the whole tree below the node, so a child
// held this way would be freed twice.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Borrows the node and copies everything out of it, so the result outlives the tree.
ordered_json toJson(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            ordered_json out = ordered_json::object();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                // A null key marks the end of the dictionary. The key is a copy that must be freed
                // here, while the value still belongs to the dictionary.
                plist_dict_next_item(node, it, &key, &value);
                if (!key) break;
                out[key] = toJson(value);
                std::free(key);
            }
            std::free(it);
            return out;
        }
        case PLIST_ARRAY: {
            ordered_json out = ordered_json::array();
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) out.push_back(toJson(plist_array_get_item(node, i)));
            return out;
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b != 0;
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist keeps negative integers in two's complement.
            return static_cast<int64_t>(u);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return d;
        }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            std::string text = s ? s : "";
            std::free(s);
            return text;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // Built with an explicit length because the data may contain zero bytes.
            std::string data = bytes ? std::string(bytes, length) : std::string();
            std::free(bytes);
            return propertyListData(data);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return propertyListDate(static_cast<double>(sec) + static_cast<double>(usec) / 1e6);
        }
        // A UID becomes a plain integer, so writing the result back produces an integer and not a
        // UID.
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return static_cast<int64_t>(u);
        }
        default:
            return nullptr;
    }
}

// The marker must be the only member; a dictionary that has other keys beside it stays an ordinary
// dictionary.
bool isMarker(const ordered_json& value, const char* key) {
    return value.is_object() && value.size() == 1 && value.contains(key);
}

// Returns a new tree that the caller owns. Markers are tested before the type switch, since they
// are objects too and would otherwise be written as dictionaries.
plist_t toPlist(const ordered_json& value) {
    if (isPropertyListData(value)) {
        std::string data = base64Decode(value[kDataKey].get<std::string>());
        return plist_new_data(data.data(), data.size());
    }
    if (isMarker(value, kDateKey) && value[kDateKey].is_number()) {
        double seconds = value[kDateKey].get<double>();
        // Rounding down keeps the microseconds from going negative for dates before the reference
        // date: -1.25 becomes -2 seconds plus 750000 microseconds.
        double whole = std::floor(seconds);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(std::lround((seconds - whole) * 1e6)));
    }
    switch (value.type()) {
        case ordered_json::value_t::object: {
            plist_t dict = plist_new_dict();
            // The dictionary takes ownership of the item, as the array does below, so freeing the
            // root is enough.
            for (const auto& [key, item] : value.items()) plist_dict_set_item(dict, key.c_str(), toPlist(item));
            return dict;
        }
        case ordered_json::value_t::array: {
            plist_t array = plist_new_array();
            for (const auto& item : value) plist_array_append_item(array, toPlist(item));
            return array;
        }
        case ordered_json::value_t::boolean:
            return plist_new_bool(value.get<bool>() ? 1 : 0);
        case ordered_json::value_t::number_integer:
            return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
        case ordered_json::value_t::number_unsigned:
            return plist_new_uint(value.get<uint64_t>());
        case ordered_json::value_t::number_float:
            return plist_new_real(value.get<double>());
        case ordered_json::value_t::string:
            return plist_new_string(value.get<std::string>().c_str());
        default:
            // A property list has no null; an empty string is the closest harmless stand-in.
            return plist_new_string("");
    }
}

}  // namespace

ordered_json propertyListData(const std::string& bytes) {
    // The double braces make an object with one member, not an array of two elements.
    return ordered_json{{kDataKey, base64Encode(bytes)}};
}

bool isPropertyListData(const ordered_json& value) {
    return isMarker(value, kDataKey) && value[kDataKey].is_string();
}

ordered_json propertyListDate(double secondsSinceReferenceDate) {
    return ordered_json{{kDateKey, secondsSinceReferenceDate}};
}

std::optional<ordered_json> propertyListFromBytes(const std::string& bytes) {
    // libplist takes a 32-bit length, so larger input is refused here; the cast below would
    // otherwise cut the size short.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    // Owned before the conversion, so the tree is freed even if toJson throws.
    PlistPtr owner(root);
    return toJson(root);
}

// Gives an empty string when libplist produces no XML.
std::string propertyListXML(const ordered_json& value) {
    PlistPtr root(toPlist(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string text = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return text;
}

// A file that cannot be opened, is empty or does not parse gives nullopt in each case, so callers
// cannot tell these apart.
std::optional<ordered_json> readPropertyListFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return propertyListFromBytes(bytes);
}

bool writePropertyListFile(const fs::path& file, const ordered_json& value, mode_t mode) {
    std::error_code ec;
    // With ec passed, a directory that cannot be created does not throw; the result returned is
    // that of the file write alone.
    fs::create_directories(file.parent_path(), ec);
    return replaceFileWhole(file, propertyListXML(value), mode);
}

}  // namespace simmac
