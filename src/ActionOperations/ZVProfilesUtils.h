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
    // A wired network is named by its name and by the display name this document's profile gives
    // its payload (ZVMobileConfigCommon::networkPayloadDisplayName).
    static void deleteProfilesForLAN(const std::string& lan, const std::string& writtenDisplayName,
                                     std::vector<std::string>* affectedUsernames = nullptr,
                                     std::vector<std::string>* caCerts = nullptr);

    // The lookups: identifiers of the matching computer-level and user-level profiles, the 802.1X
    // user names of the matching payloads and the certificate-authority names of the listing.
    static void retreiveProfileIdsForLAN(const std::string& lan, const std::string& writtenDisplayName,
                                         std::vector<std::string>* profileIds,
                                         std::vector<std::string>* userProfileIds, std::vector<std::string>* usernames,
                                         std::vector<std::string>* caCerts);
    static void retreiveProfileIdsForSSID(const std::string& ssid, std::vector<std::string>* profileIds,
                                          std::vector<std::string>* userProfileIds, std::vector<std::string>* usernames,
                                          std::vector<std::string>* caCerts);

    // `profiles -R -p <identifier>` as root with the authorization, as the user without one.
    static void deleteProfileWithId(const std::string& identifier, const ZVAuthorization& authorization);
    // `sudo profiles -R -p <identifier>`; what the command printed.
    static std::string deleteProfileWithIdDomainUser(const std::string& identifier);

    // Whether a wired payload's display name configures the wired network, compared without case:
    // it is the display name this document writes for the network (either name may hold spaces),
    // or its second space-separated piece is the network's name (a one-word device configuration
    // name and a one-word network name, as any document of this system writes them). A network
    // name that merely ends the display name ("Back Office" for "Office") does not match.
    static bool displayNameConfiguresLAN(const std::string& displayName, const std::string& lan,
                                         const std::string& writtenDisplayName);
};
