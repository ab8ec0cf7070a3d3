/*
 * Finds installed configuration profiles by having the profiles tool write a property list to a
 * temporary file, then walking it scope by scope, profile by profile and payload by payload. The
 * public lookups and deletions for Wi-Fi and wired networks share one lookup, told apart by
 * NetworkKind. Deletion first gathers all identifiers, then removes computer-level profiles
 * through sudo or the run's authorization and user-level ones without any. Failures of the tool
 * are not returned to the caller: they show up in the log, as an empty listing, or as printed text
 * that leads to a second attempt.
 */
#include "ActionOperations/ZVProfilesUtils.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVPropertyList.h"
#include "Utils/ZVUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSudo = "/usr/bin/sudo";
// Text the tool prints after writing a listing; makeListing takes its presence in sudo's output as
// success.
constexpr const char* kListingMadePhrase = "configuration profiles installed";
// The listing's top-level key for profiles of the whole computer. Every other key is treated as a
// user's scope.
constexpr const char* kComputerLevel = "_computerlevel";

enum class NetworkKind { WiFi, Wired };

// The lists are not parallel: a matching payload may add an identifier, a user name, both or
// neither, so an index in one says nothing about another. Duplicates are kept, so a profile with
// two matching payloads appears twice.
struct LookupResult {
    std::vector<std::string> profileIds;
    std::vector<std::string> userProfileIds;
    std::vector<std::string> usernames;
    std::vector<std::string> caCerts;
};

void fill(std::vector<std::string>* place, const std::vector<std::string>& values) {
    // Replaces what the caller's vector held, so an empty result clears it; a null place means the
    // caller does not want that list.
    if (place) *place = values;
}

// Asks the profiles tool for the listing: through sudo for a user who is not an administrator,
// otherwise (or when sudo could not run it) as root under the run's authorization.
void makeListing(const std::string& path) {
    bool admin = ZVUtils::isAdminUser();
    std::string sudoText;
    if (!admin) sudoText = ZVUtils::runCommand(kSudo, {"profiles", "-P", "-o", path});
    // For a user who is not an administrator, empty output or output with the phrase ends the
    // matter. Other text, such as a refusal by sudo, leads to the authorized run.
    if (admin || (!sudoText.empty() && sudoText.find(kListingMadePhrase) == std::string::npos)) {
        // This command is script text, so the path has to be quoted; the sudo call above passes
        // its arguments as a separate list and needs no quoting.
        ZVCommandLineScript runner("profiles -P -o " + ZVCommandLineScript::quotedArgument(path) + "\n",
                                   ZVAuthorizationManager::authorization());
        runner.execute();
        ZVNSLog("Script execution output\n%@", runner.output());
        ZVNSLog("Script execution error\n%@", runner.error());
    }
}

ZVPropertyList readListing(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that is missing or does not hold a dictionary gives an empty one, so the lookup finds
    // no profiles instead of failing.
    if (!in) return ZVPropertyList::dictionary();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZVPropertyList listing = ZVPropertyList::fromData(bytes);
    if (!listing.isDictionary()) return ZVPropertyList::dictionary();
    return listing;
}

ZVPropertyList eapConfiguration(const ZVPropertyList& payload) {
    // Neither level is checked, so callers rely on a missing key giving a value that can itself be
    // asked for keys.
    return payload.valueForKey("PayloadContent").valueForKey("EAPClientConfiguration");
}

void appendTrustedServerNames(const ZVPropertyList& payload, std::vector<std::string>& caCerts) {
    for (const auto& name : eapConfiguration(payload).valueForKey("TLSTrustedServerNames").items())
        if (auto text = name.stringValue()) caCerts.push_back(*text);
}

// `writtenDisplayName` is used by the wired lookup only.
LookupResult lookup(NetworkKind kind, const std::string& name, const std::string& writtenDisplayName = {}) {
    LookupResult result;
    ZVNSLog(kind == NetworkKind::WiFi ? "Deleting profiles for SSID %@" : "Deleting profiles for LAN %@", name);
    std::string path = (fs::path(ZVExtensions::tempDirectoryPath()) / "profiles").string();
    ZVNSLog("Path for temporary profiles list %@", path);
    // The tool is given the path without an ending and its output is read from the same path with
    // .plist added.
    std::string listingPath = path + ".plist";
    // A listing left by an earlier run must go first, or a failed run would be answered with old
    // profiles.
    ZVExtensions::removePathIfExists(listingPath, nullptr);

    makeListing(path);
    ZVPropertyList listing = readListing(listingPath);
    ZVNSLog("profiles request result %@", listing.description());

    // Both sides are lowercased, so an SSID that differs only in case also counts as a match.
    std::string wanted = ZVExtensions::lowercaseString(name);
    for (const std::string& scope : listing.keys()) {
        ZVNSLog("Current key %@", scope);
        for (const auto& profile : listing.valueForKey(scope).items()) {
            ZVPropertyList items = profile.valueForKey("ProfileItems");
            ZVNSLog("items %@", items.description());
            for (const auto& payload : items.items()) {
                std::optional<std::string> type = payload.stringForKey("PayloadType");
                if (!type) continue;
                bool matches = false;
                if (kind == NetworkKind::WiFi && *type == "com.apple.wifi.managed") {
                    ZVNSLog("Found wifi item");
                    std::optional<std::string> ssid = payload.valueForKey("PayloadContent").stringForKey("SSID_STR");
                    std::optional<std::string> lower;
                    if (ssid) lower = ZVExtensions::lowercaseString(*ssid);
                    ZVNSLog("Found ssid %@", lower);
                    // Gathered before the match is decided, so the names come from every Wi-Fi
                    // payload in the listing, not just those of the wanted network. The wired
                    // branch does the same.
                    appendTrustedServerNames(payload, result.caCerts);
                    matches = lower && *lower == wanted;
                } else if (kind == NetworkKind::Wired && *type == "com.apple.firstactiveethernet.managed") {
                    ZVNSLog("Found LAN item");
                    std::optional<std::string> displayName = payload.stringForKey("PayloadDisplayName");
                    appendTrustedServerNames(payload, result.caCerts);
                    matches = displayName &&
                              ZVProfilesUtils::displayNameConfiguresLAN(*displayName, name, writtenDisplayName);
                } else if (*type == "com.apple.security.root") {
                    // A root certificate adds its display name but leaves matches false, so it
                    // does not put its profile on the delete list.
                    if (auto displayName = payload.stringForKey("PayloadDisplayName")) result.caCerts.push_back(*displayName);
                }
                if (!matches) continue;
                ZVNSLog("Profile added to delete list");
                // The scope decides how the profile is removed later: computer-level identifiers
                // need root, the others go to the user's list.
                if (auto identifier = profile.stringForKey("ProfileIdentifier"))
                    (scope == kComputerLevel ? result.profileIds : result.userProfileIds).push_back(*identifier);
                if (auto user = eapConfiguration(payload).stringForKey("UserName")) result.usernames.push_back(*user);
            }
        }
    }
    return result;
}

std::string joined(const std::vector<std::string>& values) {
    std::string text = "(";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i];
    return text + ")";
}

void deleteProfiles(NetworkKind kind, const std::string& name, const std::string& writtenDisplayName,
                    std::vector<std::string>* affectedUsernames, std::vector<std::string>* caCerts) {
    ZVNSLog(kind == NetworkKind::WiFi ? "Deleting profiles for SSID %@" : "Deleting profiles for LAN %@", name);
    LookupResult found = lookup(kind, name, writtenDisplayName);
    ZVNSLog("Deleting profiles %@", joined(found.profileIds));

    bool admin = ZVUtils::isAdminUser();
    bool sudoPrinted = false;
    if (!admin) {
        // Silence from sudo counts as success and the first printed text ends the loop. With A, B
        // and C, if A is silent and B prints, C is not tried here and all three go to the
        // authorized pass below, A included.
        for (const auto& identifier : found.profileIds) {
            if (!ZVProfilesUtils::deleteProfileWithIdDomainUser(identifier).empty()) {
                sudoPrinted = true;
                break;
            }
        }
    }
    if (admin || sudoPrinted) {
        // Fetched once for all the profiles, and not at all when sudo removed everything silently.
        ZVAuthorization authorization = ZVAuthorizationManager::authorization();
        for (const auto& identifier : found.profileIds) ZVProfilesUtils::deleteProfileWithId(identifier, authorization);
    }
    // A null authorization makes the tool run as the user, which is what user-level profiles need.
    for (const auto& identifier : found.userProfileIds) ZVProfilesUtils::deleteProfileWithId(identifier, nullptr);

    // Reports what the lookup found, whether or not each removal worked.
    fill(affectedUsernames, found.usernames);
    fill(caCerts, found.caCerts);
    ZVNSLog("Delete profiles ended");
}

void fillLookup(const LookupResult& found, std::vector<std::string>* profileIds, std::vector<std::string>* userProfileIds,
                std::vector<std::string>* usernames, std::vector<std::string>* caCerts) {
    fill(profileIds, found.profileIds);
    fill(userProfileIds, found.userProfileIds);
    fill(usernames, found.usernames);
    fill(caCerts, found.caCerts);
}

}  // namespace

void ZVProfilesUtils::deleteProfilesForSSID(const std::string& ssid, std::vector<std::string>* affectedUsernames,
                                            std::vector<std::string>* caCerts) {
    // The empty display name is not looked at for Wi-Fi, where the SSID alone decides.
    deleteProfiles(NetworkKind::WiFi, ssid, {}, affectedUsernames, caCerts);
}

void ZVProfilesUtils::deleteProfilesForLAN(const std::string& lan, const std::string& writtenDisplayName,
                                           std::vector<std::string>* affectedUsernames,
                                           std::vector<std::string>* caCerts) {
    deleteProfiles(NetworkKind::Wired, lan, writtenDisplayName, affectedUsernames, caCerts);
}

void ZVProfilesUtils::retreiveProfileIdsForLAN(const std::string& lan, const std::string& writtenDisplayName,
                                               std::vector<std::string>* profileIds,
                                               std::vector<std::string>* userProfileIds,
                                               std::vector<std::string>* usernames, std::vector<std::string>* caCerts) {
    fillLookup(lookup(NetworkKind::Wired, lan, writtenDisplayName), profileIds, userProfileIds, usernames, caCerts);
}

void ZVProfilesUtils::retreiveProfileIdsForSSID(const std::string& ssid, std::vector<std::string>* profileIds,
                                                std::vector<std::string>* userProfileIds,
                                                std::vector<std::string>* usernames, std::vector<std::string>* caCerts) {
    fillLookup(lookup(NetworkKind::WiFi, ssid), profileIds, userProfileIds, usernames, caCerts);
}

void ZVProfilesUtils::deleteProfileWithId(const std::string& identifier, const ZVAuthorization& authorization) {
    // The identifier comes from an installed profile and is placed in script text, so it is quoted
    // to stay one argument.
    ZVCommandLineScript runner("profiles -R -p " + ZVCommandLineScript::quotedArgument(identifier) + "\n", authorization);
    runner.execute();
    ZVNSLog("Delete script out\n%@", runner.output());
    ZVNSLog("Delete script error\n%@", runner.error());
}

std::string ZVProfilesUtils::deleteProfileWithIdDomainUser(const std::string& identifier) {
    // deleteProfiles reads an empty result as success, so the text must be returned unchanged.
    return ZVUtils::runCommand(kSudo, {"profiles", "-R", "-p", identifier});
}

bool ZVProfilesUtils::displayNameConfiguresLAN(const std::string& displayName, const std::string& lan,
                                               const std::string& writtenDisplayName) {
    std::string lower = ZVExtensions::lowercaseString(displayName);
    // Tested first because the split below cannot recognize a network name or device configuration
    // name that holds spaces.
    if (lower == ZVExtensions::lowercaseString(writtenDisplayName)) return true;
    // Split at every single space: "Corp  Lab" has an empty second piece.
    size_t firstSpace = lower.find(' ');
    if (firstSpace == std::string::npos) return false;
    size_t secondStart = firstSpace + 1;
    // For "Corp Office Net" the piece starts at 5 and the next space is at 11, giving "office".
    // With no further space, as in "Corp Lab", the length is huge and substr stops at the end,
    // giving "lab".
    std::string secondPiece = lower.substr(secondStart, lower.find(' ', secondStart) - secondStart);
    return secondPiece == ZVExtensions::lowercaseString(lan);
}
