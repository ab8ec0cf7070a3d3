#pragma once
#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVError.h"
#include "platform/Keychain.h"

// Label forms of the private keys this client enrolls: "Tornvale Vantrel - <SHA-1 of the login> -
// <UUID>", or the credentials' key name in place of "Tornvale Vantrel".
inline constexpr const char* ZVKeychainDefaultLabelPrefix = "Tornvale Vantrel - ";
inline constexpr const char* ZVKeychainLabelFormat = "Tornvale Vantrel - %@ - %@";
inline constexpr const char* ZVKeychainLoginLabelPrefixFormat = "Tornvale Vantrel - %@";
// The access list of stored private keys.
inline constexpr const char* ZVKeychainPrivateKeyAccessDescriptor = "Tornvale Vantrel Private Key";
inline constexpr const char* ZVKeychainEAPOLClientPath =
    "/System/Library/SystemConfiguration/EAPOLController.bundle/Contents/Resources/eapolclient";
// Identity-preference services: per Wi-Fi network, and the wired network.
inline constexpr const char* ZVKeychainIdentityPreferenceSSIDFormat = "com.apple.network.eap.user.identity.wlan.ssid.%@";
inline constexpr const char* ZVKeychainIdentityPreferenceWired = "com.apple.network.eap.user.identity.default";

// One keychain identity as the enrollment reads it (the identity dictionary).
struct ZVIdentityDictionary {
    platform::KeychainIdentityRef identity;
    platform::KeychainCertificateRef certificate;
    platform::KeychainKeyRef privateKey;
    std::string privateKeyLabel;  // NUL characters removed from both ends
    std::string challenge;        // "clientCert<position>-Challenge"
    ZVCertificateInfo info;       // the certificate's fields; empty before 10.7

    std::vector<unsigned char> certificateData() const {
        return certificate ? certificate->der : std::vector<unsigned char>();
    }
};
using ZVIdentityDictionaryPtr = std::shared_ptr<ZVIdentityDictionary>;

// An RSA key held in memory only (the platform's key object before it becomes a keychain item).
using ZVKeyObject = std::shared_ptr<EVP_PKEY>;

// The keychain identities of this client: found by private-key label, described, deleted and
// imported; private keys and certificates stored; identity preferences set per network. Never
// instantiated. Every operation answers the platform's status (0 success, -25300 not found) and
// logs its failures; none raises, and none writes a secret to the log.
class ZVKeychainUtils {
public:
    ZVKeychainUtils() = delete;

    // ---- identities ----
    // Identities whose key label starts with the prefix or equals the label (all when neither is
    // given), in keychain order. On 0 the list holds at least one dictionary.
    static platform::OSStatus retrieveIdentities(std::vector<ZVIdentityDictionaryPtr>* identities,
                                                 const std::optional<std::string>& prefix,
                                                 const std::optional<std::string>& label);
    static platform::OSStatus retrieveSecIdentities(std::vector<platform::KeychainIdentityRef>* results);
    static platform::OSStatus retrieveSecPrivateKeyLabel(std::string* label, const platform::KeychainKeyRef& privateKey);
    // The certificate's fields (empty before 10.7); nil when they cannot be read.
    static std::optional<ZVCertificateInfo> copyCertificateInfo(const platform::KeychainCertificateRef& certificate);

    // ---- digests ----
    // SHA-1 of the text's UTF-8 bytes as 40 lower-case hexadecimal digits.
    static std::string calculateSHA(const std::string& text);
    static std::vector<unsigned char> sha1(const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> sha1Digest(const void* bytes, size_t length);
    // Lower-case hexadecimal, two digits per byte.
    static std::string hexStringValue(const void* bytes, size_t length);

    // ---- deletion ----
    static platform::OSStatus deletePrivateKeyAndCertificateForIdentity(const ZVIdentityDictionaryPtr& identity);
    // hash: the certificate's SHA-1 as upper-case hexadecimal; label: the label prefix to search.
    static platform::OSStatus deletePrivateKeyAndCertificateForHash(const std::string& hash,
                                                                    const std::string& privateKeyLabel);
    static platform::OSStatus deletePrivateKeyAndCertificateForUsername(const std::string& login);

    // ---- PKCS#12 import through the security tool ----
    static bool importP12Data(const std::vector<unsigned char>& pkcs12, const std::optional<std::string>& password,
                              ZVErrorPtr* error);

    // ---- key storage ----
    // label; DER of the RSA private key (PKCS#1) and its length; the public key and the access
    // group are not used.
    static platform::OSStatus savePrivateKeyWithLabel(const std::string& label,
                                                      const std::vector<unsigned char>& encodedPrivateKeyData,
                                                      int encodedPrivateKeyDataLength,
                                                      const std::vector<unsigned char>& encodedPublicKeyData = {},
                                                      const std::optional<std::string>& accessGroup = std::nullopt);
    static platform::OSStatus addKeyToKeychain(const ZVKeyObject& key, const std::shared_ptr<platform::Keychain>& target,
                                               platform::KeychainKeyRef* outKeyRef);
    static platform::OSStatus createDefaultAccess(platform::KeychainAccess* access);
    static platform::OSStatus updatePrivateKeyWithlabel(const platform::KeychainKeyRef& privateKey,
                                                        const std::string& label);
    // The certificate joins its already stored private key as an identity.
    static platform::OSStatus saveCertificateWithLabel(const std::optional<std::string>& label,
                                                       const std::vector<unsigned char>& certificate,
                                                       const std::optional<std::string>& accessGroup = std::nullopt);

    // ---- identity preferences (through the security tool, each value its own argument) ----
    static void addIdentityPreferenceForCommonName(const std::string& commonName, const std::string& ssid,
                                                   const std::optional<std::string>& clientCertSHA1);
    static void addIdentityPreferenceForCommonNameLAN(const std::string& commonName, const std::string& lan);
    static void removeIdentityPreferenceForSSID(const std::string& ssid);

    // ---- generic passwords (the 802.1X and AirPort password items) ----
    // The first item of the keychain search list with the service and the account. An absent or
    // empty account finds nothing (itemNotFound): a search without an account would take any
    // account's item of the service.
    static platform::OSStatus findGenericPassword(const std::string& service, const std::optional<std::string>& account,
                                                  platform::KeychainGenericPasswordRef* item);
    static platform::OSStatus deleteGenericPassword(const platform::KeychainGenericPasswordRef& item);

    // ---- settings ----
    // The pass phrase that wraps a key on its way into the keychain. A setting: the override, else
    // the environment variable ZV_KEY_TRANSFER_PASSPHRASE, else "keyTransferPassPhrase" of the
    // bundle resource "KeychainSettings.json"; when none is set, a random pass phrase for the
    // process (the wrapped key lives only between export and import inside one call).
    static std::string transferPassPhrase();
    static void setTransferPassPhraseOverride(std::optional<std::string> passPhrase);
    // The security tool the client runs.
    static constexpr const char* securityToolPath = "/usr/bin/security";
};
