#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeychainStatus.h"

// The keychain of the simulated Mac. One store per keychain file, shared by the app and by the
// `security` stand-in tool, so an item the tool imports is one the app finds and the reverse.
// The store is the keychain itself: secrets and private keys live in it and nowhere else, and
// nothing here writes them to the log. Private keys never leave the store in the clear: the app
// signs with them through `sign` and moves them in only as wrapped (encrypted) PKCS#8.
namespace platform {

using KeychainBytes = std::vector<unsigned char>;

// One trusted application of an access list: a path, or a group such as the AirPort group that
// "group://AirPort" names.
struct KeychainTrustedApplication {
    enum class Kind { Path, Group };
    Kind kind = Kind::Path;
    std::string name;

    // "group://NAME" makes a group entry; anything else is a path.
    static KeychainTrustedApplication fromSpecifier(const std::string& specifier);
    std::string specifier() const;
    bool operator==(const KeychainTrustedApplication&) const = default;
};

struct KeychainAccess {
    std::string descriptor;
    std::vector<KeychainTrustedApplication> trustedApplications;  // in the order given
    bool operator==(const KeychainAccess&) const = default;
};

struct KeychainCertificate {
    std::string keychainPath;  // the macOS path of the keychain that holds it
    std::int64_t itemId = 0;
    KeychainBytes der;
    std::string sha1;               // upper-case hexadecimal of the SHA-1 of the DER bytes
    KeychainBytes publicKeyHash;    // SHA-1 of the public key bits; pairs it with its key
    std::string subjectSummary;     // the subject's common name (or the whole subject line)
};

struct KeychainKeyAttributes {
    bool permanent = true;
    bool sensitive = true;
    bool extractable = true;
};

struct KeychainKey {
    std::string keychainPath;
    std::int64_t itemId = 0;
    KeychainBytes label;  // raw bytes: a label written with a trailing NUL keeps it
    int keySizeInBits = 0;
    KeychainKeyAttributes attributes;
    KeychainBytes publicKeyHash;
    KeychainAccess access;

    std::string labelText() const { return std::string(label.begin(), label.end()); }
};

using KeychainCertificateRef = std::shared_ptr<const KeychainCertificate>;
using KeychainKeyRef = std::shared_ptr<const KeychainKey>;

// A certificate with a stored private key of the same public key.
struct KeychainIdentity {
    KeychainCertificateRef certificate;
    KeychainKeyRef privateKey;
};
using KeychainIdentityRef = std::shared_ptr<const KeychainIdentity>;

struct KeychainGenericPassword {
    std::string keychainPath;
    std::int64_t itemId = 0;
    std::string service;
    std::string account;
    std::string label;
    std::string description;  // the item's kind ("802.1x Password", ...)
    KeychainAccess access;
};
using KeychainGenericPasswordRef = std::shared_ptr<const KeychainGenericPassword>;

struct KeychainTrustSetting {
    std::string certificateSHA1;
    std::string domain;  // "admin" or "user"
    std::string result;  // "trustRoot", "trustAsRoot", ...
    std::vector<std::string> policies;
};

class Keychain {
public:
    // macOS paths of the two keychains every user has.
    static std::string loginKeychainPath();  // home folder + "/Library/Keychains/login.keychain"
    static std::string systemKeychainPath();  // "/Library/Keychains/System.keychain"
    // The default search list: the login keychain, then the System keychain.
    static std::vector<std::string> searchList();

    // Opens the keychain at a macOS path. The login and System keychains are created on first
    // use; any other path must exist (noSuchKeychain otherwise).
    static OSStatus open(const std::string& macPath, std::shared_ptr<Keychain>* out);
    static std::shared_ptr<Keychain> login();
    static std::shared_ptr<Keychain> system();

    const std::string& path() const { return path_; }

    // ---- certificates ----
    // duplicateItem when a certificate with the same SHA-1 is already there; decode when the bytes
    // are not a DER certificate.
    OSStatus addCertificate(const KeychainBytes& der, KeychainCertificateRef* out = nullptr);
    std::vector<KeychainCertificateRef> certificates() const;  // in insertion order
    KeychainCertificateRef certificateWithSHA1(const std::string& sha1UpperHex) const;
    OSStatus deleteCertificate(const KeychainCertificate& certificate);

    // ---- private keys ----
    // Stores an unencrypted private key (PKCS#8 or PKCS#1 DER). invalidKeyData when it does not read.
    OSStatus addPrivateKey(const KeychainBytes& der, const KeychainBytes& label, const KeychainAccess& access,
                           const KeychainKeyAttributes& attributes, KeychainKeyRef* out = nullptr);
    // Stores a key given as encrypted PKCS#8, unwrapped with the pass phrase (the platform's import
    // of a wrapped key). The stored key is labelled "Imported Private Key" until relabelled.
    OSStatus importWrappedPrivateKey(const KeychainBytes& encryptedPkcs8, const std::string& passphrase,
                                     const KeychainAccess& access, const KeychainKeyAttributes& attributes,
                                     KeychainKeyRef* out = nullptr);
    std::vector<KeychainKeyRef> privateKeys() const;
    KeychainKeyRef privateKeyWithId(std::int64_t itemId) const;
    // The key of a certificate: the one with the same public key (nullptr when none).
    KeychainKeyRef privateKeyWithPublicKeyHash(const KeychainBytes& publicKeyHash) const;
    OSStatus setPrivateKeyLabel(const KeychainKey& key, const KeychainBytes& label);
    OSStatus deletePrivateKey(const KeychainKey& key);

    // ---- identities: certificates of this keychain whose key is in this keychain ----
    std::vector<KeychainIdentityRef> identities() const;

    // ---- generic passwords ----
    // duplicateItem when service and account exist, unless updateExisting.
    OSStatus addGenericPassword(const KeychainGenericPassword& attributes, const std::string& secret,
                                bool updateExisting);
    // The first item matching the given service and account (either may be absent).
    OSStatus findGenericPassword(const std::optional<std::string>& service, const std::optional<std::string>& account,
                                 KeychainGenericPasswordRef* out) const;
    OSStatus genericPasswordSecret(const KeychainGenericPassword& item, std::string* secret) const;
    OSStatus deleteGenericPassword(const KeychainGenericPassword& item);

    // ---- identity preferences: which identity a service uses ----
    OSStatus setIdentityPreference(const std::string& service, const std::string& certificateSHA1);
    OSStatus removeIdentityPreference(const std::string& service);
    std::optional<std::string> identityPreference(const std::string& service) const;  // the SHA-1

    // ---- trust settings of certificate authorities ----
    OSStatus setTrustSetting(const KeychainTrustSetting& setting);
    std::vector<KeychainTrustSetting> trustSettings() const;

    explicit Keychain(std::string macPath, std::string file) : path_(std::move(macPath)), file_(std::move(file)) {}

private:
    std::string path_;
    std::string file_;
};

// Makes the keychain writes of one operation land together (a key, its label and its
// certificate): while a scope lives, the calls this thread makes on the keychain at `macPath` join
// one transaction of its store, and calls of other threads on it wait. commit() keeps the writes;
// a scope left without commit() undoes them all. Scopes of one keychain nest. A scope must not
// wait for another thread that uses the same keychain. The login and System keychains are made
// when missing, as open() makes them; for a keychain that does not open, the calls inside stand on
// their own, as without a scope.
class KeychainWriteScope {
public:
    explicit KeychainWriteScope(const std::string& macPath);
    ~KeychainWriteScope();
    KeychainWriteScope(const KeychainWriteScope&) = delete;
    KeychainWriteScope& operator=(const KeychainWriteScope&) = delete;

    // success, or the status of a commit that failed (its writes are then undone).
    OSStatus commit();

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

// Identities over the whole search list, login keychain first, each in certificate order.
std::vector<KeychainIdentityRef> KeychainSearchIdentities();
// The identity for a certificate from the search list; itemNotFound when no keychain holds its key.
OSStatus KeychainIdentityWithCertificate(const KeychainBytes& certificateDer, KeychainIdentityRef* out);
// The private key behind a reference, from the keychain that holds it (nullptr when gone).
KeychainKeyRef KeychainRefreshKey(const KeychainKey& key);

// Signs with a stored private key: RSA PKCS#1 v1.5 over SHA-1 of the data (the scheme the
// platform's signing transform uses by default for an RSA key).
OSStatus KeychainSign(const KeychainKey& key, const KeychainBytes& data, KeychainBytes* signature);

}  // namespace platform
