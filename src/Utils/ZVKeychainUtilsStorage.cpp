// The writing side of the keychain: private keys with their access list, labels, certificates
// that complete an identity, and the identity preferences of the 802.1X client.
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Utils/ZVBase64.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"

using platform::KeychainStatus::itemNotFound;
using platform::KeychainStatus::success;
using platform::KeychainStatusMessage;
using platform::OSStatus;

namespace {

// Guards gPassPhraseOverride and stays locked through the whole choice in transferPassPhrase, so a
// change of the override falls before or after a lookup, never within it.
std::mutex gPassPhraseMutex;
std::optional<std::string> gPassPhraseOverride;

// Reads the file afresh on each call. A missing file, broken JSON, a value that is not a string
// and an empty string all give nullopt, so transferPassPhrase moves on to its next source.
std::optional<std::string> passPhraseFromBundle() {
    std::ifstream in(platform::Bundle::resourcePath() + "/KeychainSettings.json");
    if (!in) return std::nullopt;
    // With exceptions turned off, malformed input yields a discarded value, which is not an object
    // and so fails the next test instead of throwing.
    nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object() || !settings.contains("keyTransferPassPhrase") ||
        !settings["keyTransferPassPhrase"].is_string())
        return std::nullopt;
    std::string value = settings["keyTransferPassPhrase"].get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

std::string randomPassPhrase() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "unavailable-random-source";
    return ZVBase64::encode(bytes, sizeof bytes);
}

// Exports a key as encrypted PKCS#8, as the platform's export of a wrapped key does.
OSStatus exportWrapped(EVP_PKEY* key, const std::string& passPhrase, std::vector<unsigned char>* out) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (!info) return platform::KeychainStatus::invalidKeyData;
    // The -1 in place of an algorithm number makes OpenSSL use PBES2 with the given cipher. The
    // null salt of length 0 makes it draw a random one, so the same key exported twice gives
    // different bytes. 2048 is the iteration count of the key derivation.
    X509_SIG* wrapped = PKCS8_encrypt(-1, EVP_aes_256_cbc(), passPhrase.data(), static_cast<int>(passPhrase.size()),
                                      nullptr, 0, 2048, info);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (!wrapped) return platform::KeychainStatus::param;
    unsigned char* der = nullptr;
    // A null der makes OpenSSL allocate the buffer itself, which is why it is copied into out and
    // then released with OPENSSL_free.
    int n = i2d_X509_SIG(wrapped, &der);
    X509_SIG_free(wrapped);
    if (n <= 0) return platform::KeychainStatus::param;
    out->assign(der, der + n);
    OPENSSL_free(der);
    return success;
}

void runSecurityTool(const std::vector<std::string>& args) {
    // The tool's answer is not examined: a preference that fails leaves the 802.1X client to
    // choose the identity itself.
    ZVUtils::runCommand(ZVKeychainUtils::securityToolPath, args);
}

}  // namespace

// ---- settings ----

std::string ZVKeychainUtils::transferPassPhrase() {
    // The first source with a value wins: override, environment variable, bundle settings, then a
    // random phrase. The answer can change between calls, so addKeyToKeychain fetches it once and
    // uses that copy for both export and import; two different phrases would make the import fail.
    std::lock_guard<std::mutex> guard(gPassPhraseMutex);
    if (gPassPhraseOverride) return *gPassPhraseOverride;
    if (const char* env = std::getenv("ZV_KEY_TRANSFER_PASSPHRASE"); env && *env) return env;
    if (auto fromBundle = passPhraseFromBundle()) return *fromBundle;
    // Static, so it is drawn at the first call that gets this far and stays the same until the
    // process ends.
    static const std::string processPassPhrase = randomPassPhrase();
    return processPassPhrase;
}

// Passing nullopt clears the override and brings the other sources back. An import that has
// already fetched its phrase is not affected.
void ZVKeychainUtils::setTransferPassPhraseOverride(std::optional<std::string> passPhrase) {
    std::lock_guard<std::mutex> guard(gPassPhraseMutex);
    gPassPhraseOverride = std::move(passPhrase);
}

// ---- keys ----

OSStatus ZVKeychainUtils::createDefaultAccess(platform::KeychainAccess* access) {
    using App = platform::KeychainTrustedApplication;
    platform::KeychainAccess made;
    made.descriptor = ZVKeychainPrivateKeyAccessDescriptor;
    made.trustedApplications = {App::fromSpecifier(ZVKeychainEAPOLClientPath), {App::Kind::Group, "AirPort"},
                                App::fromSpecifier(platform::Bundle::bundlePath())};
    if (access) *access = std::move(made);
    return success;
}

// Moves an in-memory key into a keychain by wrapping it under the transfer pass phrase and
// importing the wrapped bytes with the default access list. A null key gives param and a null
// target noSuchKeychain; outKeyRef is optional and written only on success.
OSStatus ZVKeychainUtils::addKeyToKeychain(const ZVKeyObject& key, const std::shared_ptr<platform::Keychain>& target,
                                           platform::KeychainKeyRef* outKeyRef) {
    std::string passPhrase = transferPassPhrase();
    std::vector<unsigned char> wrapped;
    OSStatus status = key ? exportWrapped(key.get(), passPhrase, &wrapped) : platform::KeychainStatus::param;
    if (status != success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecItemExport Failed: %@", KeychainStatusMessage(status));
        return status;
    }
    platform::KeychainAccess access;
    status = createDefaultAccess(&access);
    if (status != success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecAccessCreate Failed: %@", KeychainStatusMessage(status));
        return status;
    }
    platform::KeychainKeyRef stored;
    // Permanent and sensitive, and (as no other attribute is asked for) not extractable.
    status = target ? target->importWrappedPrivateKey(wrapped, passPhrase, access, {true, true, false}, &stored)
                    : platform::KeychainStatus::noSuchKeychain;
    // Runs before the status is looked at, so the wrapped bytes are wiped after a failed import as
    // well.
    OPENSSL_cleanse(wrapped.data(), wrapped.size());
    if (status != success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecItemImport Failed: %@", KeychainStatusMessage(status));
        return status;
    }
    // Success without a reference counts as failure, because savePrivateKeyWithLabel dereferences
    // the reference as soon as this method succeeds.
    if (!stored) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "SecItemImport Succeeded, but 0 items returned");
        return itemNotFound;
    }
    if (outKeyRef) *outKeyRef = stored;
    return success;
}

OSStatus ZVKeychainUtils::savePrivateKeyWithLabel(const std::string& label,
                                                  const std::vector<unsigned char>& encodedPrivateKeyData,
                                                  int encodedPrivateKeyDataLength,
                                                  const std::vector<unsigned char>& /*encodedPublicKeyData*/,
                                                  const std::optional<std::string>& /*accessGroup*/) {
    // The key object, in memory only. Its size is what the key itself says (its modulus), never
    // a figure derived from the length of its encoding.
    ZVKeyObject key;
    // The separate length may be shorter than the buffer but not longer: with 1200 bytes, 1190
    // reads the first 1190, while 1201, 0 or a negative value skips the parse and ends as
    // invalidKeyData. The sign is tested first because the cast would turn a negative length into
    // a huge one.
    if (encodedPrivateKeyDataLength > 0 &&
        static_cast<size_t>(encodedPrivateKeyDataLength) <= encodedPrivateKeyData.size()) {
        const unsigned char* p = encodedPrivateKeyData.data();
        EVP_PKEY* parsed = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, encodedPrivateKeyDataLength);
        if (parsed) key.reset(parsed, EVP_PKEY_free);
    }
    if (!key) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecKeyCreateFromData Failed: %@",
                        KeychainStatusMessage(platform::KeychainStatus::invalidKeyData));
        return platform::KeychainStatus::invalidKeyData;
    }

    std::shared_ptr<platform::Keychain> login;
    OSStatus status = platform::Keychain::open(platform::Keychain::loginKeychainPath(), &login);
    if (status != success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecKeychainOpen Failed: %@", KeychainStatusMessage(status));
        return status;
    }
    // The key is never seen without its label: stored and labelled in one transaction.
    platform::KeychainWriteScope writes(login->path());
    platform::KeychainKeyRef stored;
    status = addKeyToKeychain(key, login, &stored);
    if (status != success) return status;
    status = login->setPrivateKeyLabel(*stored, platform::KeychainBytes(label.begin(), label.end()));
    // Commit is reached only when both storing and labelling worked; the earlier return after a
    // failed import leaves the scope uncommitted.
    return status == success ? writes.commit() : status;
}

// Relabels the key in the keychain its own reference names, which need not be the login keychain.
// Failures are returned without a log line, so reporting them is up to the caller.
OSStatus ZVKeychainUtils::updatePrivateKeyWithlabel(const platform::KeychainKeyRef& privateKey, const std::string& label) {
    if (!privateKey) return platform::KeychainStatus::param;
    std::shared_ptr<platform::Keychain> keychain;
    OSStatus status = platform::Keychain::open(privateKey->keychainPath, &keychain);
    if (status != success) return status;
    return keychain->setPrivateKeyLabel(*privateKey, platform::KeychainBytes(label.begin(), label.end()));
}

// ---- certificates ----

OSStatus ZVKeychainUtils::saveCertificateWithLabel(const std::optional<std::string>& /*label*/,
                                                   const std::vector<unsigned char>& certificate,
                                                   const std::optional<std::string>& /*accessGroup*/) {
    const unsigned char* p = certificate.data();
    // The parse only checks that the bytes are a certificate: the X509 object is freed at once,
    // and the original bytes are what gets stored.
    X509* parsed = certificate.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
    if (!parsed) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecCertificateCreateWithData Failed: %@",
                        KeychainStatusMessage(platform::KeychainStatus::invalidKeyData));
        return platform::KeychainStatus::invalidKeyData;
    }
    X509_free(parsed);

    platform::KeychainIdentityRef identity;
    // The lookup has to find the matching private key, so the key must be saved before its
    // certificate. When it fails, nothing is added.
    OSStatus status = platform::KeychainIdentityWithCertificate(certificate, &identity);
    if (status != success) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecIdentityCreateWithCertificate Failed: %@", KeychainStatusMessage(status));
        return status;
    }
    // The certificate goes beside its key, which makes the pair an identity.
    std::shared_ptr<platform::Keychain> keychain;
    status = platform::Keychain::open(identity->privateKey->keychainPath, &keychain);
    if (status == success) status = keychain->addCertificate(certificate);
    if (status != success) ZVUtils::TVLLOG(MyTNLogLevelError, "SecItemAdd Failed: %@", KeychainStatusMessage(status));
    return status;
}

// ---- identity preferences ----

void ZVKeychainUtils::addIdentityPreferenceForCommonName(const std::string& commonName, const std::string& ssid,
                                                         const std::optional<std::string>& clientCertSHA1) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Setting identity preference in keychain for [%@]", ssid);
    std::vector<std::string> args = {"set-identity-preference", "-c", commonName, "-s",
                                     ZVStringWithFormat(ZVKeychainIdentityPreferenceSSIDFormat, ssid)};
    // -Z adds the certificate's SHA-1 hash, which tells apart certificates that share a common
    // name. When it is absent or empty, the common name decides alone.
    if (clientCertSHA1 && !clientCertSHA1->empty()) {
        args.push_back("-Z");
        args.push_back(*clientCertSHA1);
    }
    runSecurityTool(args);
}

void ZVKeychainUtils::addIdentityPreferenceForCommonNameLAN(const std::string& commonName, const std::string& lan) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Setting identity preference in keychain for [%@]", lan);
    // The wired preference has one fixed service name. lan appears only in the log line, so a call
    // for another network sets the same preference again.
    runSecurityTool({"set-identity-preference", "-c", commonName, "-s", ZVKeychainIdentityPreferenceWired});
}

void ZVKeychainUtils::removeIdentityPreferenceForSSID(const std::string& ssid) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Removing identity preference in keychain for [%@]", ssid);
    // -n stands for no identity, which clears the preference for the service. The service text is
    // built with the same format as in addIdentityPreferenceForCommonName, since a different
    // spelling would miss the entry.
    runSecurityTool({"set-identity-preference", "-n", "-s", ZVStringWithFormat(ZVKeychainIdentityPreferenceSSIDFormat, ssid)});
}
