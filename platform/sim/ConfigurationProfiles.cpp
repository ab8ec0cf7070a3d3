#include "FileWrite.h"
#include "ConfigurationProfiles.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "Machine.h"

namespace fs = std::filesystem;

namespace simmac::profiles {
namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

plist_t get(const Plist& p) {
    return static_cast<plist_t>(p.get());
}

// An exclusive lock on the store for one read-modify-write, shared with other tool runs.
class StoreLock {
public:
    StoreLock() {
        fs::create_directories(storePath().parent_path());
        fd_ = ::open((storePath().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

Plist parse(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return Plist(nullptr);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return Plist(root);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string toXML(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    std::string text = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return text;
}

Plist loadStore() {
    Plist store = parse(readFile(storePath()));
    if (!store || plist_get_node_type(get(store)) != PLIST_DICT) store.reset(plist_new_dict());
    return store;
}

// The store holds the installed profiles with their passwords, as the system's own store does:
// readable by its owner only.
void saveStore(const Plist& store) {
    fs::path path = storePath();
    fs::path tmp = path;
    tmp += ".tmp";
    std::string xml = toXML(get(store));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool written = writeFully(fd, xml);
    if (::close(fd) != 0) written = false;
    std::error_code ec;
    // A store cut short would lose every installed profile: the old one stays instead.
    if (!written) {
        fs::remove(tmp, ec);
        return;
    }
    fs::rename(tmp, path, ec);
}

std::optional<std::string> stringItem(plist_t dict, const char* key) {
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string value = s ? s : "";
    std::free(s);
    return value;
}

bool isType(plist_t dict, const char* key, plist_type type) {
    plist_t node = plist_dict_get_item(dict, key);
    return node && plist_get_node_type(node) == type;
}

// What the real tool refuses: not a configuration profile, or payloads without the keys every
// payload must carry. Empty text when the profile is acceptable.
std::string problemWith(plist_t profile) {
    if (!profile || plist_get_node_type(profile) != PLIST_DICT) return "The file is not a configuration profile.";
    if (stringItem(profile, "PayloadType") != std::optional<std::string>("Configuration"))
        return "The profile's PayloadType is not Configuration.";
    auto identifier = stringItem(profile, "PayloadIdentifier");
    if (!identifier || identifier->empty()) return "The profile has no PayloadIdentifier.";
    if (!stringItem(profile, "PayloadUUID")) return "The profile has no PayloadUUID.";
    if (!isType(profile, "PayloadVersion", PLIST_UINT)) return "The profile has no PayloadVersion.";
    plist_t content = plist_dict_get_item(profile, "PayloadContent");
    if (!content || plist_get_node_type(content) != PLIST_ARRAY) return "The profile has no PayloadContent.";
    std::set<std::string> identifiers;
    for (uint32_t i = 0; i < plist_array_get_size(content); ++i) {
        plist_t payload = plist_array_get_item(content, i);
        if (plist_get_node_type(payload) != PLIST_DICT) return "A payload is not a dictionary.";
        auto type = stringItem(payload, "PayloadType");
        auto payloadIdentifier = stringItem(payload, "PayloadIdentifier");
        if (!type || !payloadIdentifier || !stringItem(payload, "PayloadUUID") ||
            !isType(payload, "PayloadVersion", PLIST_UINT))
            return "A payload lacks one of PayloadType, PayloadIdentifier, PayloadUUID and PayloadVersion.";
        if (!identifiers.insert(*payloadIdentifier).second) return "Two payloads have the same PayloadIdentifier.";
        if (*type == "com.apple.wifi.managed" && !stringItem(payload, "SSID_STR"))
            return "A Wi-Fi payload has no SSID_STR.";
        if (*type == "com.apple.security.root" && !isType(payload, "PayloadContent", PLIST_DATA))
            return "A certificate payload has no certificate data.";
    }
    return {};
}

plist_t scopeList(plist_t store, const std::string& scope, bool create) {
    plist_t list = plist_dict_get_item(store, scope.c_str());
    if ((!list || plist_get_node_type(list) != PLIST_ARRAY) && create) {
        plist_dict_set_item(store, scope.c_str(), plist_new_array());
        list = plist_dict_get_item(store, scope.c_str());
    }
    return list && plist_get_node_type(list) == PLIST_ARRAY ? list : nullptr;
}

int indexOf(plist_t list, const std::string& identifier) {
    if (!list) return -1;
    for (uint32_t i = 0; i < plist_array_get_size(list); ++i)
        if (stringItem(plist_array_get_item(list, i), "PayloadIdentifier") == identifier) return static_cast<int>(i);
    return -1;
}

// Seconds since 1 January 2001, the property lists' epoch.
int32_t nowSinceReferenceDate() {
    return static_cast<int32_t>(std::time(nullptr) - 978307200);
}

const std::set<std::string>& commonPayloadKeys() {
    static const std::set<std::string> keys = {"PayloadType",        "PayloadIdentifier",  "PayloadUUID",
                                               "PayloadVersion",     "PayloadDisplayName", "PayloadDescription",
                                               "PayloadOrganization"};
    return keys;
}

// Secrets the listing never shows.
void removeSecrets(plist_t settings) {
    plist_dict_remove_item(settings, "Password");
    plist_dict_remove_item(settings, "UserPassword");
    if (plist_t eap = plist_dict_get_item(settings, "EAPClientConfiguration");
        eap && plist_get_node_type(eap) == PLIST_DICT)
        plist_dict_remove_item(eap, "UserPassword");
}

plist_t listedPayload(plist_t payload) {
    plist_t item = plist_new_dict();
    plist_t settings = plist_new_dict();
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(payload, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(payload, it, &key, &value);
        if (!key) break;
        plist_dict_set_item(commonPayloadKeys().count(key) ? item : settings, key, plist_copy(value));
        std::free(key);
    }
    std::free(it);
    removeSecrets(settings);
    plist_dict_set_item(item, "PayloadContent", settings);
    return item;
}

plist_t listedProfile(plist_t profile) {
    plist_t listed = plist_new_dict();
    auto copyString = [&](const char* from, const char* to) {
        if (auto value = stringItem(profile, from)) plist_dict_set_item(listed, to, plist_new_string(value->c_str()));
    };
    copyString("PayloadIdentifier", "ProfileIdentifier");
    copyString("PayloadDisplayName", "ProfileDisplayName");
    copyString("PayloadDescription", "ProfileDescription");
    copyString("PayloadOrganization", "ProfileOrganization");
    copyString("PayloadUUID", "ProfileUUID");
    plist_dict_set_item(listed, "ProfileType", plist_new_string("Configuration"));
    plist_dict_set_item(listed, "ProfileVersion", plist_new_uint(1));
    if (plist_t date = plist_dict_get_item(profile, "ProfileInstallDate"))
        plist_dict_set_item(listed, "ProfileInstallDate", plist_copy(date));
    plist_t items = plist_new_array();
    plist_t content = plist_dict_get_item(profile, "PayloadContent");
    for (uint32_t i = 0; content && i < plist_array_get_size(content); ++i)
        plist_array_append_item(items, listedPayload(plist_array_get_item(content, i)));
    plist_dict_set_item(listed, "ProfileItems", items);
    return listed;
}

}  // namespace

fs::path storePath() {
    return root() / "var/db/ConfigurationProfiles/Store/profiles.plist";
}

Outcome install(const std::string& bytes, const std::string& scope, const std::string& fileName,
                const std::string& userName) {
    Plist profile = parse(bytes);
    std::string problem = problemWith(get(profile));
    if (!problem.empty())
        return {1, "profiles install for file:'" + fileName + "' and user:'" + userName + "' returned -205 (" + problem + ")"};

    StoreLock lock;
    Plist store = loadStore();
    plist_t list = scopeList(get(store), scope, true);
    std::string identifier = *stringItem(get(profile), "PayloadIdentifier");
    plist_t installed = plist_copy(get(profile));
    plist_dict_set_item(installed, "ProfileInstallDate", plist_new_date(nowSinceReferenceDate(), 0));
    int existing = indexOf(list, identifier);
    if (existing >= 0)
        plist_array_set_item(list, installed, static_cast<uint32_t>(existing));
    else
        plist_array_append_item(list, installed);
    saveStore(store);
    return {0, {}};
}

std::string listing(const std::vector<std::string>& scopes, int* count) {
    StoreLock lock;
    Plist store = loadStore();
    Plist out(plist_new_dict());
    int total = 0;
    for (const auto& scope : scopes) {
        plist_t list = scopeList(get(store), scope, false);
        if (!list || plist_array_get_size(list) == 0) continue;
        plist_t listed = plist_new_array();
        for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
            plist_array_append_item(listed, listedProfile(plist_array_get_item(list, i)));
            ++total;
        }
        plist_dict_set_item(get(out), scope.c_str(), listed);
    }
    if (count) *count = total;
    return toXML(get(out));
}

Outcome remove(const std::string& identifier, const std::vector<std::string>& scopes) {
    StoreLock lock;
    Plist store = loadStore();
    for (const auto& scope : scopes) {
        plist_t list = scopeList(get(store), scope, false);
        int index = indexOf(list, identifier);
        if (index < 0) continue;
        plist_array_remove_item(list, static_cast<uint32_t>(index));
        saveStore(store);
        return {0, {}};
    }
    return {1, "profiles: Unable to remove profile with identifier '" + identifier + "' (profile not found)"};
}

std::vector<std::string> allScopes() {
    StoreLock lock;
    Plist store = loadStore();
    std::vector<std::string> scopes = {kComputerLevel};
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(get(store), &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(get(store), it, &key, &value);
        if (!key) break;
        if (std::string(key) != kComputerLevel) scopes.push_back(key);
        std::free(key);
    }
    std::free(it);
    return scopes;
}

std::vector<std::string> installedIdentifiers(const std::string& scope) {
    StoreLock lock;
    Plist store = loadStore();
    std::vector<std::string> identifiers;
    plist_t list = scopeList(get(store), scope, false);
    for (uint32_t i = 0; list && i < plist_array_get_size(list); ++i)
        if (auto id = stringItem(plist_array_get_item(list, i), "PayloadIdentifier")) identifiers.push_back(*id);
    return identifiers;
}

}  // namespace simmac::profiles
