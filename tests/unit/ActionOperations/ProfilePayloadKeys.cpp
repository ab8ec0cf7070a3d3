/*
 * Checks a configuration profile against YAML key descriptions and returns the problems the caller
 * did not expect. Description files are converted to JSON and cached by name for the life of the
 * process. Top-level keys are checked against one file, and each payload against the common keys
 * plus those of its type. checkDictionary and checkValue call each other to follow nested values
 * down, adding to one shared list whose texts carry the path to the value.
 */
#include "ProfilePayloadKeys.h"

#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

json toJson(yaml_document_t* document, yaml_node_t* node) {
    if (!node) return nullptr;
    switch (node->type) {
        case YAML_SCALAR_NODE:
            // Scalars stay text whatever they look like, so 5 becomes "5" and true becomes "true";
            // the range check in checkValue compares text for this reason.
            return std::string(reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length);
        case YAML_SEQUENCE_NODE: {
            json list = json::array();
            for (yaml_node_item_t* item = node->data.sequence.items.start; item < node->data.sequence.items.top; ++item)
                list.push_back(toJson(document, yaml_document_get_node(document, *item)));
            return list;
        }
        case YAML_MAPPING_NODE: {
            json map = json::object();
            for (yaml_node_pair_t* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
                json key = toJson(document, yaml_document_get_node(document, pair->key));
                // A key that is itself a list or mapping is skipped, and a repeated key keeps its
                // last value.
                if (key.is_string()) map[key.get<std::string>()] = toJson(document, yaml_document_get_node(document, pair->value));
            }
            return map;
        }
        default:
            return nullptr;
    }
}

json loadYaml(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_file(&parser, file);
    yaml_document_t document;
    json result;
    // The document is deleted only after a successful load. When parsing fails the result stays
    // null, which keysOf turns into an empty list.
    if (yaml_parser_load(&parser, &document)) {
        result = toJson(&document, yaml_document_get_root_node(&document));
        yaml_document_delete(&document);
    }
    yaml_parser_delete(&parser);
    std::fclose(file);
    return result;
}

// The key descriptions ("payloadkeys") of a description file.
json keysOf(const std::string& name) {
    static std::map<std::string, json> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    json doc = loadYaml(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/profile-payload-keys/" + name + ".yaml");
    json keys = doc.is_object() && doc.contains("payloadkeys") ? doc["payloadkeys"] : json::array();
    // An empty list from an unreadable file is cached too, so the file is not tried again.
    cache[name] = keys;
    return keys;
}

std::string typeName(const ZVPropertyList& value) {
    switch (plist_get_node_type(value.node())) {
        case PLIST_STRING:
            return "<string>";
        case PLIST_BOOLEAN:
            return "<boolean>";
        case PLIST_UINT:
            return "<integer>";
        case PLIST_REAL:
            return "<real>";
        case PLIST_DATE:
            return "<date>";
        case PLIST_DATA:
            return "<data>";
        case PLIST_ARRAY:
            return "<array>";
        case PLIST_DICT:
            return "<dictionary>";
        default:
            return "<other>";
    }
}

std::string scalarText(const ZVPropertyList& value) {
    // Strings and unsigned integers are the two kinds with a text form here; other values give an
    // empty string.
    if (auto s = value.stringValue()) return *s;
    if (plist_get_node_type(value.node()) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(value.node(), &v);
        return std::to_string(v);
    }
    return {};
}

// Declared ahead because checkDictionary and checkValue call each other.
void checkValue(const ZVPropertyList& value, const json& spec, const std::string& path, std::vector<std::string>& problems);

void checkDictionary(const ZVPropertyList& dict, const json& specs, const std::string& path,
                     std::vector<std::string>& problems) {
    for (const std::string& key : dict.keys()) {
        const json* spec = nullptr;
        for (const auto& s : specs)
            if (s.is_object() && (s.value("key", "") == key || s.value("key", "") == "ANY")) {
                // An "ANY" entry is only a fallback: the search goes on after it, and an exact
                // name ends the search and wins wherever it stands in the list.
                spec = &s;
                if (s.value("key", "") == key) break;
            }
        if (!spec) {
            problems.push_back(path + key + ": unknown key");
            continue;
        }
        checkValue(dict.valueForKey(key), *spec, path + key, problems);
    }
}

void checkValue(const ZVPropertyList& value, const json& spec, const std::string& path, std::vector<std::string>& problems) {
    std::string wanted = spec.value("type", "<any>");
    std::string actual = typeName(value);
    if (wanted != "<any>" && wanted != actual) {
        problems.push_back(path + ": type " + actual + " where " + wanted + " is described");
        // Stops here because range and subkey checks on a value of the wrong type would only add
        // follow-on problems.
        return;
    }
    if (spec.contains("rangelist") && spec["rangelist"].is_array() && (actual == "<string>" || actual == "<integer>")) {
        std::string text = scalarText(value);
        const auto& range = spec["rangelist"];
        // Both sides are text: the integer 3 becomes "3" and matches the YAML scalar 3.
        if (std::none_of(range.begin(), range.end(), [&](const json& r) { return r.is_string() && r.get<std::string>() == text; }))
            problems.push_back(path + ": value " + text + " outside the described range");
    }
    if (!spec.contains("subkeys") || !spec["subkeys"].is_array()) return;
    if (actual == "<array>") {
        // The first subkey describes the items, so all items of the array are held to that one
        // description. Their paths count from 0, as in "Key[0]", "Key[1]".
        int index = 0;
        for (const auto& item : value.items())
            checkValue(item, spec["subkeys"][0], path + "[" + std::to_string(index++) + "]", problems);
    } else if (actual == "<dictionary>") {
        checkDictionary(value, spec["subkeys"], path + ".", problems);
    }
}

json payloadSpecs(const std::string& type) {
    json specs = keysOf("CommonPayloadKeys");
    // Wired payloads accept any 802.1X key: those of the Wi-Fi payload.
    json own = keysOf(type == "com.apple.firstactiveethernet.managed" ? "com.apple.wifi.managed" : type);
    // Type-specific keys follow the common ones, and checkDictionary stops at the first exact
    // match, so the common description wins when both lists name a key.
    for (const auto& s : own) specs.push_back(s);
    return specs;
}

}  // namespace

std::vector<std::string> profilePayloadKeyProblems(const ZVPropertyList& profile, const std::set<std::string>& expected) {
    std::vector<std::string> problems;
    json top = keysOf("TopLevel");
    // Reported as a problem of its own, so that missing descriptions are not mistaken for a
    // profile full of unknown keys.
    if (top.empty()) problems.push_back("the payload-key descriptions could not be read");
    for (const std::string& key : profile.keys()) {
        // The payloads are checked one by one below, each against the keys of its own type.
        if (key == "PayloadContent") continue;
        const json* spec = nullptr;
        for (const auto& s : top)
            if (s.value("key", "") == key) spec = &s;
        if (!spec)
            problems.push_back(key + ": unknown key");
        else
            checkValue(profile.valueForKey(key), *spec, key, problems);
    }
    int index = 0;
    for (const auto& payload : profile.valueForKey("PayloadContent").items()) {
        std::string type = payload.stringForKey("PayloadType").value_or("?");
        // The index counts all payloads together, not per type: a Wi-Fi payload in second place
        // gets "com.apple.wifi.managed[1]." even if it is the only one of its type.
        std::string path = type + "[" + std::to_string(index++) + "].";
        json specs = payloadSpecs(type);
        // An unchanged size means the type added no keys. The payload is still checked, so its
        // type-specific keys are reported as unknown too, unless a common "ANY" entry covers them.
        if (specs.size() == keysOf("CommonPayloadKeys").size()) problems.push_back(path + ": no description for the type");
        checkDictionary(payload, specs, path, problems);
    }
    std::vector<std::string> unexpected;
    // Matching is on the whole text, so an expected entry must repeat path and wording exactly. An
    // expected problem that does not occur is not reported.
    for (const auto& problem : problems)
        if (!expected.count(problem)) unexpected.push_back(problem);
    return unexpected;
}
