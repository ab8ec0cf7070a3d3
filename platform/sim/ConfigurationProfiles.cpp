/*
 * Keeps the simulated Mac's installed configuration profiles in one property list and installs,
 * lists and removes them. The store is a dictionary from scope to an array of profiles. An
 * operation takes a StoreLock, loads the whole store, works on that copy and, if it changed
 * something, saves the whole copy before the lock goes. Profiles are checked by problemWith before
 * they get in, and the listing helpers reshape them on the way out.
 */
#include "ConfigurationProfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <set>

#include "Machine.h"
#include "PropertyList.h"

namespace fs = std::filesystem;

namespace simmac::profiles {
namespace {

using nlohmann::ordered_json;

// An exclusive lock on the store for one read-modify-write, shared with other tool runs.
class StoreLock {
public:
    StoreLock() {
        fs::create_directories(storePath().parent_path());
        // The lock sits on a side file, so it does not depend on the store existing. flock belongs
        // to this one open: a second StoreLock in the same process waits too, so a function that
        // holds one must not call another that takes one. Close-on-exec keeps a child process from
        // inheriting the descriptor and holding the lock on.
        fd_ = ::open((storePath().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        // Closing the descriptor drops the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

ordered_json loadStore() {
    std::optional<ordered_json> store = readPropertyListFile(storePath());
    // A missing store, or one that is not a dictionary, reads as empty, so callers can look up
    // scopes in the result without a test.
    if (!store || !store->is_object()) return ordered_json::object();
    return *store;
}

// The store holds the installed profiles with their passwords, as the system's own store does:
// readable by its owner only. A store cut short would lose every installed profile: the old one
// stays instead.
void saveStore(const ordered_json& store) {
    writePropertyListFile(storePath(), store, 0600);
}

std::optional<std::string> stringItem(const ordered_json& dict, const char* key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool isInteger(const ordered_json& dict, const char* key) {
    auto it = dict.find(key);
    return it != dict.end() && it->is_number_integer();
}

// What the real tool refuses: not a configuration profile, or payloads without the keys every
// payload must carry. Empty text when the profile is acceptable.
std::string problemWith(const std::optional<ordered_json>& profile) {
    // The checks run from the outside in and the first failure is reported. install relies on a
    // pass here when it dereferences the PayloadIdentifier without a test. An empty PayloadContent
    // array is accepted.
    if (!profile || !profile->is_object()) return "The file is not a configuration profile.";
    if (stringItem(*profile, "PayloadType") != std::optional<std::string>("Configuration"))
        return "The profile's PayloadType is not Configuration.";
    auto identifier = stringItem(*profile, "PayloadIdentifier");
    if (!identifier || identifier->empty()) return "The profile has no PayloadIdentifier.";
    if (!stringItem(*profile, "PayloadUUID")) return "The profile has no PayloadUUID.";
    if (!isInteger(*profile, "PayloadVersion")) return "The profile has no PayloadVersion.";
    auto content = profile->find("PayloadContent");
    if (content == profile->end() || !content->is_array()) return "The profile has no PayloadContent.";
    std::set<std::string> identifiers;
    for (const auto& payload : *content) {
        if (!payload.is_object()) return "A payload is not a dictionary.";
        auto type = stringItem(payload, "PayloadType");
        auto payloadIdentifier = stringItem(payload, "PayloadIdentifier");
        if (!type || !payloadIdentifier || !stringItem(payload, "PayloadUUID") || !isInteger(payload, "PayloadVersion"))
            return "A payload lacks one of PayloadType, PayloadIdentifier, PayloadUUID and PayloadVersion.";
        // Identifiers must differ within one profile only; other installed profiles are not
        // compared.
        if (!identifiers.insert(*payloadIdentifier).second) return "Two payloads have the same PayloadIdentifier.";
        if (*type == "com.apple.wifi.managed" && !stringItem(payload, "SSID_STR"))
            return "A Wi-Fi payload has no SSID_STR.";
        // value gives null for a missing key, so a missing and a wrongly typed certificate go
        // through the same test.
        if (*type == "com.apple.security.root" && !isPropertyListData(payload.value("PayloadContent", ordered_json())))
            return "A certificate payload has no certificate data.";
    }
    return {};
}

// The scope's list of profiles (made when `create` and there is none); null when there is none.
ordered_json* scopeList(ordered_json& store, const std::string& scope, bool create) {
    auto it = store.find(scope);
    if ((it == store.end() || !it->is_array()) && create) {
        store[scope] = ordered_json::array();
        // Adding a key to an ordered_json can move its items, so the entry is looked up again. For
        // the same reason the returned pointer holds only until the store gets another key.
        it = store.find(scope);
    }
    return it != store.end() && it->is_array() ? &*it : nullptr;
}

int indexOf(const ordered_json* list, const std::string& identifier) {
    // A null list gives -1, so the result of scopeList can be passed in untested.
    if (!list) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if (stringItem((*list)[i], "PayloadIdentifier") == identifier) return static_cast<int>(i);
    return -1;
}

// Seconds since 1 January 2001, the property lists' epoch.
double nowSinceReferenceDate() {
    // 978307200 is the Unix time of that epoch: 11323 days of 86400 seconds from 1970 to 2001.
    return static_cast<double>(std::time(nullptr) - 978307200);
}

const std::set<std::string>& commonPayloadKeys() {
    // Keys that stay beside the payload in a listing; listedPayload moves the others under
    // PayloadContent.
    static const std::set<std::string> keys = {"PayloadType",        "PayloadIdentifier",  "PayloadUUID",
                                               "PayloadVersion",     "PayloadDisplayName", "PayloadDescription",
                                               "PayloadOrganization"};
    return keys;
}

// Secrets the listing never shows.
void removeSecrets(ordered_json& settings) {
    // Secrets are taken out by name, at the top level and in EAPClientConfiguration. A payload key
    // that holds a new kind of secret has to be added here, or the listing prints it.
    settings.erase("Password");
    settings.erase("UserPassword");
    if (auto eap = settings.find("EAPClientConfiguration"); eap != settings.end() && eap->is_object())
        eap->erase("UserPassword");
}

ordered_json listedPayload(const ordered_json& payload) {
    // A certificate payload has a PayloadContent of its own. That key is not a common one, so its
    // data ends up one level deeper, at PayloadContent/PayloadContent.
    ordered_json item = ordered_json::object();
    ordered_json settings = ordered_json::object();
    if (payload.is_object())
        for (const auto& [key, value] : payload.items()) (commonPayloadKeys().count(key) ? item : settings)[key] = value;
    removeSecrets(settings);
    item["PayloadContent"] = std::move(settings);
    return item;
}

ordered_json listedProfile(const ordered_json& profile) {
    ordered_json listed = ordered_json::object();
    // Absent or non-string values leave their key out of the listing.
    auto copyString = [&](const char* from, const char* to) {
        if (auto value = stringItem(profile, from)) listed[to] = *value;
    };
    copyString("PayloadIdentifier", "ProfileIdentifier");
    copyString("PayloadDisplayName", "ProfileDisplayName");
    copyString("PayloadDescription", "ProfileDescription");
    copyString("PayloadOrganization", "ProfileOrganization");
    copyString("PayloadUUID", "ProfileUUID");
    listed["ProfileType"] = "Configuration";
    listed["ProfileVersion"] = 1;
    if (profile.is_object() && profile.contains("ProfileInstallDate"))
        listed["ProfileInstallDate"] = profile.at("ProfileInstallDate");
    ordered_json items = ordered_json::array();
    if (profile.is_object())
        if (auto content = profile.find("PayloadContent"); content != profile.end() && content->is_array())
            for (const auto& payload : *content) items.push_back(listedPayload(payload));
    listed["ProfileItems"] = std::move(items);
    return listed;
}

}  // namespace

fs::path storePath() {
    return root() / "var/db/ConfigurationProfiles/Store/profiles.plist";
}

Outcome install(const std::string& bytes, const std::string& scope, const std::string& fileName,
                const std::string& userName) {
    // Checked before the lock is taken, so a refused profile never touches the store.
    std::optional<ordered_json> profile = propertyListFromBytes(bytes);
    std::string problem = problemWith(profile);
    if (!problem.empty())
        return {1, "profiles install for file:'" + fileName + "' and user:'" + userName + "' returned -205 (" + problem + ")"};

    StoreLock lock;
    ordered_json store = loadStore();
    ordered_json& list = *scopeList(store, scope, true);
    std::string identifier = *stringItem(*profile, "PayloadIdentifier");
    ordered_json installed = *profile;
    installed["ProfileInstallDate"] = propertyListDate(nowSinceReferenceDate());
    // A replaced profile keeps its place in the list; a new one goes to the end.
    int existing = indexOf(&list, identifier);
    if (existing >= 0)
        list[static_cast<size_t>(existing)] = std::move(installed);
    else
        list.push_back(std::move(installed));
    saveStore(store);
    return {0, {}};
}

std::string listing(const std::vector<std::string>& scopes, int* count) {
    StoreLock lock;
    ordered_json store = loadStore();
    ordered_json out = ordered_json::object();
    int total = 0;
    for (const auto& scope : scopes) {
        const ordered_json* list = scopeList(store, scope, false);
        // remove leaves an empty list under its key; such a scope gets no entry.
        if (!list || list->empty()) continue;
        ordered_json listed = ordered_json::array();
        for (const auto& profile : *list) {
            listed.push_back(listedProfile(profile));
            ++total;
        }
        out[scope] = std::move(listed);
    }
    if (count) *count = total;
    return propertyListXML(out);
}

Outcome remove(const std::string& identifier, const std::vector<std::string>& scopes) {
    StoreLock lock;
    ordered_json store = loadStore();
    for (const auto& scope : scopes) {
        ordered_json* list = scopeList(store, scope, false);
        int index = indexOf(list, identifier);
        if (index < 0) continue;
        list->erase(static_cast<size_t>(index));
        // Only the first scope that holds the identifier is changed, and the store is written only
        // then.
        saveStore(store);
        return {0, {}};
    }
    return {1, "profiles: Unable to remove profile with identifier '" + identifier + "' (profile not found)"};
}

std::vector<std::string> allScopes() {
    StoreLock lock;
    ordered_json store = loadStore();
    // The computer level is returned even when the store has no key for it.
    std::vector<std::string> scopes = {kComputerLevel};
    for (const auto& [key, value] : store.items())
        if (key != kComputerLevel) scopes.push_back(key);
    return scopes;
}

std::vector<ordered_json> installedProfiles(const std::string& scope) {
    StoreLock lock;
    ordered_json store = loadStore();
    const ordered_json* list = scopeList(store, scope, false);
    // Copies, since the list lives in the local store.
    return list ? std::vector<ordered_json>(list->begin(), list->end()) : std::vector<ordered_json>();
}

std::vector<std::string> installedIdentifiers(const std::string& scope) {
    std::vector<std::string> identifiers;
    // installedProfiles takes the lock; taking one here as well would block forever.
    for (const auto& profile : installedProfiles(scope))
        if (auto id = stringItem(profile, "PayloadIdentifier")) identifiers.push_back(*id);
    return identifiers;
}

}  // namespace simmac::profiles
