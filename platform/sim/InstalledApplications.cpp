/*
 * Reads and changes the list of applications in the machine's JSON. The lookups go through
 * findFirst, which loads the list afresh each time and returns a copy of the first match.
 * addInstalledApplication rewrites the entry inside updateMachine and then makes the bundle's
 * folders. Paths are compared without their trailing slashes.
 */
#include "InstalledApplications.h"

#include <algorithm>
#include <cctype>

#include "Machine.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

std::string lower(std::string text) {
    // tolower is undefined for negative char values, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

template <typename Match>
std::optional<InstalledApplication> findFirst(Match match) {
    for (auto& application : installedApplications())
        if (match(application)) return application;
    return std::nullopt;
}

}  // namespace

json InstalledApplication::toJson() const {
    return json{{"name", name}, {"bundleIdentifier", bundleIdentifier}, {"path", path}};
}

std::optional<InstalledApplication> InstalledApplication::fromJson(const json& entry) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return std::nullopt;
    InstalledApplication application;
    application.path = entry["path"].get<std::string>();
    // Without a name the bundle's file name serves: "/Applications/Firefox.app/" gives "Firefox".
    // The slash has to go first, or the stem would be empty.
    application.name = entry.contains("name") && entry["name"].is_string()
                           ? entry["name"].get<std::string>()
                           : fs::path(withoutTrailingSlash(application.path)).stem().string();
    if (entry.contains("bundleIdentifier") && entry["bundleIdentifier"].is_string())
        application.bundleIdentifier = entry["bundleIdentifier"].get<std::string>();
    return application;
}

std::vector<InstalledApplication> installedApplications() {
    std::vector<InstalledApplication> list;
    json m = machine();
    if (!m.contains("applications") || !m["applications"].is_array()) return list;
    for (const auto& entry : m["applications"])
        if (auto application = InstalledApplication::fromJson(entry)) list.push_back(std::move(*application));
    return list;
}

std::optional<InstalledApplication> installedApplicationNamed(const std::string& name) {
    std::string wanted = lower(name);
    // The suffix is cut after lowering, so "Mail.APP" looks for "mail".
    if (wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".app") == 0) wanted.resize(wanted.size() - 4);
    if (wanted.empty()) return std::nullopt;
    return findFirst([&](const InstalledApplication& a) { return lower(a.name) == wanted; });
}

std::optional<InstalledApplication> installedApplicationWithBundleIdentifier(const std::string& bundleIdentifier) {
    std::string wanted = lower(bundleIdentifier);
    // An empty identifier would otherwise match the first entry that has none.
    if (wanted.empty()) return std::nullopt;
    return findFirst([&](const InstalledApplication& a) { return lower(a.bundleIdentifier) == wanted; });
}

std::optional<InstalledApplication> installedApplicationAtPath(const std::string& path) {
    std::string wanted = withoutTrailingSlash(path);
    return findFirst([&](const InstalledApplication& a) { return withoutTrailingSlash(a.path) == wanted; });
}

fs::path applicationBundleFolder(const InstalledApplication& application) {
    // relative_path drops the leading slash; joining an absolute path would discard root().
    return root() / fs::path(withoutTrailingSlash(application.path)).relative_path();
}

void makeApplicationBundleFolder(const fs::path& machineFolder, const InstalledApplication& application) {
    // The machine folder is an argument, so this also serves a folder other than root().
    fs::path bundle = machineFolder / fs::path(withoutTrailingSlash(application.path)).relative_path();
    std::error_code ec;
    fs::create_directories(bundle / "Contents/MacOS", ec);
    fs::create_directories(bundle / "Contents/Resources", ec);
}

void addInstalledApplication(const InstalledApplication& application) {
    std::string path = withoutTrailingSlash(application.path);
    updateMachine([&](json& m) {
        // A missing or wrongly typed list starts as an empty array, so the loop and push_back
        // below work.
        if (!m.contains("applications") || !m["applications"].is_array()) m["applications"] = json::array();
        json& list = m["applications"];
        json entry = application.toJson();
        entry["path"] = path;
        // An entry with the same path is replaced whole, so keys that toJson does not write are
        // lost. Entries fromJson rejects are left as they are.
        for (auto& existing : list) {
            auto known = InstalledApplication::fromJson(existing);
            if (known && withoutTrailingSlash(known->path) == path) {
                existing = entry;
                // Leaves the lambda only; the folders below are still made.
                return;
            }
        }
        list.push_back(entry);
    });
    makeApplicationBundleFolder(root(), application);
}

}  // namespace simmac
