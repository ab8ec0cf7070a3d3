#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The applications installed on the simulated Mac: machine.json's "applications", a list of
// {"name": "Firefox", "bundleIdentifier": "org.mozilla.firefox", "path": "/Applications/Firefox.app"}.
// The path is the macOS path; the bundle folder itself lives at the mapped path in the machine
// folder ($SIMMAC_ROOT/Applications/Firefox.app), with Contents/MacOS and Contents/Resources.
// Used by the in-process services (Finder lookups, mail applications) and by the stand-in tools
// (osascript, open), so every side sees one list.
namespace simmac {

struct InstalledApplication {
    std::string name;              // the bundle's name without ".app"
    std::string bundleIdentifier;  // "org.mozilla.firefox"
    std::string path;              // macOS path of the bundle, "/Applications/Firefox.app"

    nlohmann::json toJson() const;
    // Nil for an entry that is not an object with a string "path".
    static std::optional<InstalledApplication> fromJson(const nlohmann::json& entry);
    bool operator==(const InstalledApplication&) const = default;
};

// In machine.json order; entries that are not application objects are skipped.
std::vector<InstalledApplication> installedApplications();

// Launch Services' name lookup: the bundle name, case-insensitive, with or without ".app".
std::optional<InstalledApplication> installedApplicationNamed(const std::string& name);
// Case-insensitive, as bundle identifiers are compared by the system.
std::optional<InstalledApplication> installedApplicationWithBundleIdentifier(const std::string& bundleIdentifier);
// Exact macOS path ("/Applications/Mail.app"); a trailing "/" is ignored.
std::optional<InstalledApplication> installedApplicationAtPath(const std::string& path);

// Records the application (an entry with the same path is replaced) and makes its bundle folder
// (Contents/MacOS and Contents/Resources) when missing.
void addInstalledApplication(const InstalledApplication& application);

// Where the application's bundle lives in the machine folder.
std::filesystem::path applicationBundleFolder(const InstalledApplication& application);
// Makes Contents/MacOS and Contents/Resources of the bundle when missing.
void makeApplicationBundleFolder(const std::filesystem::path& machineFolder, const InstalledApplication& application);

}  // namespace simmac
