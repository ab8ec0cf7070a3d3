/*
 * Files 802.1X credentials for a network in the login or system keychain, an identity as an
 * identity preference and a user name with password as a generic password item. Both are keyed by
 * a service name made of a fixed prefix and the SSID. installedCredentials builds the same names
 * when an automatic join looks for them, so the two sides must agree.
 */
#include "platform/WiFiCredentials.h"

#include "WiFiWorld.h"

namespace simmac::wifi {

std::string eapIdentityService(const std::string& ssid) {
    return "com.apple.network.eap.user.identity.wlan.ssid." + ssid;
}
std::string eapPasswordService(const std::string& ssid) {
    return "com.apple.network.eap.user.item.wlan.ssid." + ssid;
}

}  // namespace simmac::wifi

namespace platform::WiFiCredentials {
namespace {

using simmac::wifi::eapIdentityService;
using simmac::wifi::eapPasswordService;

// Any domain other than System means the login keychain.
std::shared_ptr<Keychain> keychainFor(CWKeychainDomain domain) {
    return domain == CWKeychainDomain::System ? Keychain::system() : Keychain::login();
}

}  // namespace

OSStatus CWKeychainSetWiFiEAPIdentity(CWKeychainDomain domain, const std::vector<unsigned char>& ssid,
                                      const KeychainIdentityRef& identity) {
    if (!identity || !identity->certificate || ssid.empty()) return KeychainStatus::param;
    std::shared_ptr<Keychain> keychain = keychainFor(domain);
    if (!keychain) return KeychainStatus::noSuchKeychain;
    // Only the certificate's SHA-1 is stored; preferredIdentity later looks for it among the
    // identities of the same keychain.
    return keychain->setIdentityPreference(eapIdentityService(std::string(ssid.begin(), ssid.end())),
                                           identity->certificate->sha1);
}

OSStatus CWKeychainSetWiFiEAPUsernameAndPassword(CWKeychainDomain domain, const std::vector<unsigned char>& ssid,
                                                 const std::optional<std::string>& username,
                                                 const std::optional<std::string>& password) {
    // The user name must be present but may be empty.
    if (!username || ssid.empty()) return KeychainStatus::param;
    std::shared_ptr<Keychain> keychain = keychainFor(domain);
    if (!keychain) return KeychainStatus::noSuchKeychain;
    std::string name(ssid.begin(), ssid.end());
    KeychainGenericPassword item;
    item.service = eapPasswordService(name);
    item.account = *username;
    item.label = name;
    item.description = "802.1X Password";
    // Setting credentials again updates the existing item, and a missing password is stored as an
    // empty one.
    return keychain->addGenericPassword(item, password.value_or(""), /*updateExisting=*/true);
}

}  // namespace platform::WiFiCredentials
