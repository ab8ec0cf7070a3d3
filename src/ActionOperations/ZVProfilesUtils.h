#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Utils/CommandLine/ZVAuthorizationManager.h"

// The configuration profiles installed on the computer that configure a Wi-Fi or wired network:
// listed with the system's `profiles` tool, matched by the network payloads they carry, and
// removed with the same tool (computer-level profiles as root, user-level ones as the user).
// Class operations only. Every log line goes through the system log.
class ZVProfilesUtils {
public:
    ZVProfilesUtils() = delete;

    // Removes the installed profiles that configure the SSID (or wired network); fills the given
    // places with the user names and certificate-authority names the lookup found.
    static void deleteProfilesForSSID(const std::string& ssid, std::vector<std::string>* affectedUsernames = nullptr,
                                      std::vector<std::string>* caCerts = nullptr);
    static void deleteProfilesForLAN(const std::string& lan, std::vector<std::string>* affectedUsernames = nullptr,
                                     std::vector<std::string>* caCerts = nullptr);

    // The lookups: identifiers of the matching computer-level and user-level profiles, the 802.1X
    // user names of the matching payloads and the certificate-authority names of the listing.
    static void retreiveProfileIdsForLAN(const std::string& lan, std::vector<std::string>* profileIds,
                                         std::vector<std::string>* userProfileIds, std::vector<std::string>* usernames,
                                         std::vector<std::string>* caCerts);
    static void retreiveProfileIdsForSSID(const std::string& ssid, std::vector<std::string>* profileIds,
                                          std::vector<std::string>* userProfileIds, std::vector<std::string>* usernames,
                                          std::vector<std::string>* caCerts);

    // `profiles -R -p <identifier>` as root with the authorization, as the user without one.
    static void deleteProfileWithId(const std::string& identifier, const ZVAuthorization& authorization);
    // `sudo profiles -R -p <identifier>`; what the command printed.
    static std::string deleteProfileWithIdDomainUser(const std::string& identifier);

    // The wired network a wired payload's display name configures: its display name is the
    // device configuration's name, one space and the network's name, either of which may hold
    // spaces. Compared without case.
    static bool displayNameConfiguresLAN(const std::string& displayName, const std::string& lan);
};
