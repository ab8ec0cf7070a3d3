#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

// The Wi-Fi 802.1X credential storage of 10.9 and later (CoreWLAN's keychain calls): which
// identity, or which user name and password, the system's 802.1X client uses for an SSID.
namespace platform::WiFiCredentials {

// The keychain the credentials go to: the user's login keychain or the System keychain.
enum class CWKeychainDomain { User, System };

// Sets the identity for the SSID (its name as bytes). 0 on success; -50 without an identity.
OSStatus CWKeychainSetWiFiEAPIdentity(CWKeychainDomain domain, const std::vector<unsigned char>& ssid,
                                      const KeychainIdentityRef& identity);

// Stores the user name and password for the SSID, replacing earlier ones of that user name.
// 0 on success; -50 without a user name.
OSStatus CWKeychainSetWiFiEAPUsernameAndPassword(CWKeychainDomain domain, const std::vector<unsigned char>& ssid,
                                                 const std::optional<std::string>& username,
                                                 const std::optional<std::string>& password);

}  // namespace platform::WiFiCredentials
