/*
 * Implements keychains as database stores reached through macOS paths. Keychain::open resolves a
 * path and makes sure the store exists; after that the item methods run their SQL inside
 * withStore, which looks up the store, holds its lock and turns exceptions into a status. Items
 * handed out are plain snapshots that carry the keychain path and row id, and later calls find the
 * row again by those. Private key DER and password secrets stay out of the snapshots and are read
 * by separate calls. A KeychainWriteScope holds the lock and one transaction over several calls.
 */
#include "platform/Keychain.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "KeychainCrypto.h"
#include "KeychainDatabase.h"
#include "Machine.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace platform {

using simmac::keychain::Database;
using simmac::keychain::Statement;
using simmac::keychain::Store;
using simmac::keychain::Transaction;
namespace kc = simmac::keychain;

namespace {

// Works on the text alone and touches no file: "/a/b/../c" becomes "/a/c". The comparisons in
// isWellKnownKeychain need one spelling per file.
std::string normalized(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// The store's file for a keychain path, and whether it may be created there.
std::string storeFile(const std::string& macPath) {
    return normalized(Paths::resolve(macPath));
}

bool isWellKnownKeychain(const std::string& macPath) {
    std::string file = storeFile(macPath);
    return file == storeFile(Keychain::loginKeychainPath()) || file == storeFile(Keychain::systemKeychainPath());
}

// The open store of a keychain; the login and System keychains are made on first use.
std::shared_ptr<Store> storeOfKeychain(const std::string& macPath) {
    std::string file = storeFile(macPath);
    std::error_code ec;
    // Only the two well-known keychains are created. Another missing path is passed on with create
    // false, so a mistyped path does not leave a new empty keychain behind.
    bool create = !fs::exists(file, ec) && isWellKnownKeychain(macPath);
    return Store::get(file, create);
}

std::string trustedApplicationsJson(const KeychainAccess& access) {
    // Each application becomes an object with one key, for example
    // [{"group":"mail"},{"path":"/Applications/Mail.app"}], in the order given.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& app : access.trustedApplications)
        list.push_back({{app.kind == KeychainTrustedApplication::Kind::Group ? "group" : "path", app.name}});
    return list.dump();
}

std::vector<KeychainTrustedApplication> trustedApplicationsFromJson(const std::string& text) {
    std::vector<KeychainTrustedApplication> apps;
    // Text that is not a JSON array gives an empty list, and an entry with neither key is skipped.
    // A value that is not a string throws, which withStore turns into a status.
    nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array()) return apps;
    for (const auto& entry : list) {
        if (entry.contains("group"))
            apps.push_back({KeychainTrustedApplication::Kind::Group, entry["group"].get<std::string>()});
        else if (entry.contains("path"))
            apps.push_back({KeychainTrustedApplication::Kind::Path, entry["path"].get<std::string>()});
    }
    return apps;
}

// The read functions below fetch columns by position, so the order here and the indexes there must
// change together.
constexpr const char* kCertificateColumns = "id, der, sha1, public_key_hash, subject_summary";
// The der column is not selected, so a KeychainKey never carries the private key itself.
constexpr const char* kKeyColumns =
    "id, label, key_size, public_key_hash, permanent, sensitive, extractable, access_descriptor, trusted_applications";
// The secret is not among them; genericPasswordSecret fetches it.
constexpr const char* kPasswordColumns =
    "id, service, account, label, description, access_descriptor, trusted_applications";

KeychainCertificateRef readCertificate(const std::string& keychainPath, const Statement& row) {
    auto cert = std::make_shared<KeychainCertificate>();
    cert->keychainPath = keychainPath;
    cert->itemId = row.integer(0);
    cert->der = row.blob(1);
    cert->sha1 = row.text(2);
    cert->publicKeyHash = row.blob(3);
    cert->subjectSummary = row.text(4);
    return cert;
}

KeychainKeyRef readKey(const std::string& keychainPath, const Statement& row) {
    auto key = std::make_shared<KeychainKey>();
    // With itemId, this path is what KeychainRefreshKey and KeychainSign use to find the row
    // again.
    key->keychainPath = keychainPath;
    key->itemId = row.integer(0);
    key->label = row.blob(1);
    key->keySizeInBits = static_cast<int>(row.integer(2));
    key->publicKeyHash = row.blob(3);
    key->attributes = {row.integer(4) != 0, row.integer(5) != 0, row.integer(6) != 0};
    key->access = {row.text(7), trustedApplicationsFromJson(row.text(8))};
    return key;
}

KeychainGenericPasswordRef readPassword(const std::string& keychainPath, const Statement& row) {
    auto item = std::make_shared<KeychainGenericPassword>();
    item->keychainPath = keychainPath;
    item->itemId = row.integer(0);
    item->service = row.text(1);
    item->account = row.text(2);
    item->label = row.text(3);
    item->description = row.text(4);
    item->access = {row.text(5), trustedApplicationsFromJson(row.text(6))};
    return item;
}

// Runs one unit of work against the store, with the store to itself; a store that cannot be
// opened or a failing statement becomes a status rather than an exception, as keychain calls
// never raise.
template <typename Work>
OSStatus withStore(const std::string& file, Work&& work) {
    try {
        // Passes create as false: making a store is left to storeOfKeychain, and no store here
        // means noSuchKeychain.
        std::shared_ptr<Store> store = Store::get(file, false);
        if (!store) return KeychainStatus::noSuchKeychain;
        // Held until work returns, so a check and the write that follows it cannot be split by
        // another thread that takes this lock.
        auto lock = store->lock();
        return work(store->database());
    } catch (const std::exception&) {
        // Exceptions end here with this one status, also for reads.
        return KeychainStatus::writePermissions;
    }
}

OSStatus insertKey(Database& db, EVP_PKEY* pkey, const KeychainBytes& label, const KeychainAccess& access,
                   const KeychainKeyAttributes& attributes, const std::string& keychainPath, KeychainKeyRef* out) {
    // Both the DER and the hash come from the parsed key, not from the caller's bytes, so plain
    // and wrapped imports store the same form.
    KeychainBytes der = kc::privateKeyDer(pkey);
    KeychainBytes hash = kc::publicKeyHash(pkey);
    if (der.empty() || hash.empty()) return KeychainStatus::invalidKeyData;
    // One transaction covers the duplicate test and the insert; the early returns below leave
    // without committing.
    Transaction tx(db);
    {
        // A key counts as a duplicate by its public key alone, whatever its label or access. The
        // inner block ends this statement before the insert.
        Statement exists(db.handle(), "SELECT 1 FROM private_keys WHERE public_key_hash = ?");
        exists.bind(1, hash);
        if (exists.step()) return KeychainStatus::duplicateItem;
    }
    Statement insert(db.handle(),
                     "INSERT INTO private_keys (label, der, key_size, public_key_hash, permanent, sensitive, "
                     "extractable, access_descriptor, trusted_applications) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, label)
        .bind(2, der)
        .bind(3, static_cast<std::int64_t>(EVP_PKEY_get_bits(pkey)))
        .bind(4, hash)
        .bind(5, static_cast<std::int64_t>(attributes.permanent))
        .bind(6, static_cast<std::int64_t>(attributes.sensitive))
        .bind(7, static_cast<std::int64_t>(attributes.extractable))
        .bind(8, access.descriptor)
        .bind(9, trustedApplicationsJson(access));
    // Wiped before the result is looked at, so the failure return does not leave the key in this
    // buffer.
    OPENSSL_cleanse(der.data(), der.size());
    if (insert.run() != SQLITE_OK) return KeychainStatus::writePermissions;
    std::int64_t id = db.lastInsertId();
    tx.commit();
    if (out) {
        // Reads the row back, so the caller gets the key as stored, with its new id.
        Statement row(db.handle(), (std::string("SELECT ") + kKeyColumns + " FROM private_keys WHERE id = ?").c_str());
        row.bind(1, id);
        *out = row.step() ? readKey(keychainPath, row) : nullptr;
    }
    return KeychainStatus::success;
}

}  // namespace

// ---- trusted applications ----

KeychainTrustedApplication KeychainTrustedApplication::fromSpecifier(const std::string& specifier) {
    static const std::string groupScheme = "group://";
    if (specifier.compare(0, groupScheme.size(), groupScheme) == 0)
        return {Kind::Group, specifier.substr(groupScheme.size())};
    return {Kind::Path, specifier};
}

std::string KeychainTrustedApplication::specifier() const {
    return kind == Kind::Group ? "group://" + name : name;
}

// ---- opening ----

std::string Keychain::loginKeychainPath() {
    return simmac::homeDirectory().string() + "/Library/Keychains/login.keychain";
}

std::string Keychain::systemKeychainPath() {
    return "/Library/Keychains/System.keychain";
}

std::vector<std::string> Keychain::searchList() {
    // The order matters: the searches across this list try the login keychain first.
    return {loginKeychainPath(), systemKeychainPath()};
}

OSStatus Keychain::open(const std::string& macPath, std::shared_ptr<Keychain>* out) {
    if (macPath.empty()) return KeychainStatus::param;
    // storeOfKeychain is called outside withStore, so its exceptions are caught here. The call
    // also creates a missing login or System keychain.
    try {
        if (!storeOfKeychain(macPath)) return KeychainStatus::noSuchKeychain;
    } catch (const std::exception&) {
        return KeychainStatus::noSuchKeychain;
    }
    if (out) *out = std::make_shared<Keychain>(macPath, storeFile(macPath));
    return KeychainStatus::success;
}

std::shared_ptr<Keychain> Keychain::login() {
    std::shared_ptr<Keychain> keychain;
    // The status is dropped; the result is null when the keychain cannot be opened.
    open(loginKeychainPath(), &keychain);
    return keychain;
}

std::shared_ptr<Keychain> Keychain::system() {
    std::shared_ptr<Keychain> keychain;
    open(systemKeychainPath(), &keychain);
    return keychain;
}

// ---- certificates ----

OSStatus Keychain::addCertificate(const KeychainBytes& der, KeychainCertificateRef* out) {
    // Parsed before the store is locked, so bad bytes return decode without touching it.
    kc::X509Ptr cert = kc::parseCertificate(der);
    if (!cert) return KeychainStatus::decode;
    return withStore(file_, [&](Database& db) {
        Transaction tx(db);
        std::string sha1 = kc::sha1UpperHex(der);
        {
            // Duplicates are told by the digest of the whole certificate. A renewed certificate
            // for the same key has another digest and is added beside the old one.
            Statement exists(db.handle(), "SELECT 1 FROM certificates WHERE sha1 = ?");
            exists.bind(1, sha1);
            if (exists.step()) return KeychainStatus::duplicateItem;
        }
        Statement insert(db.handle(),
                         "INSERT INTO certificates (der, sha1, public_key_hash, subject_summary) VALUES (?, ?, ?, ?)");
        // The public key hash is what identities later joins on to pair the certificate with its
        // private key.
        insert.bind(1, der).bind(2, sha1).bind(3, kc::publicKeyHash(cert.get())).bind(4, kc::subjectSummary(cert.get()));
        if (insert.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        std::int64_t id = db.lastInsertId();
        tx.commit();
        if (out) {
            Statement row(db.handle(),
                          (std::string("SELECT ") + kCertificateColumns + " FROM certificates WHERE id = ?").c_str());
            row.bind(1, id);
            *out = row.step() ? readCertificate(path_, row) : nullptr;
        }
        return KeychainStatus::success;
    });
}

std::vector<KeychainCertificateRef> Keychain::certificates() const {
    std::vector<KeychainCertificateRef> list;
    // The status is ignored: if the store cannot be read, the caller gets the rows read so far, or
    // none.
    withStore(file_, [&](Database& db) {
        Statement rows(db.handle(), (std::string("SELECT ") + kCertificateColumns + " FROM certificates ORDER BY id").c_str());
        while (rows.step()) list.push_back(readCertificate(path_, rows));
        return KeychainStatus::success;
    });
    return list;
}

KeychainCertificateRef Keychain::certificateWithSHA1(const std::string& sha1UpperHex) const {
    KeychainCertificateRef found;
    withStore(file_, [&](Database& db) {
        Statement row(db.handle(),
                      (std::string("SELECT ") + kCertificateColumns + " FROM certificates WHERE sha1 = ?").c_str());
        // Matched as text against what addCertificate stored, so the argument has to be in the
        // form sha1UpperHex produces.
        row.bind(1, sha1UpperHex);
        if (row.step()) found = readCertificate(path_, row);
        return KeychainStatus::success;
    });
    return found;
}

OSStatus Keychain::deleteCertificate(const KeychainCertificate& certificate) {
    return withStore(file_, [&](Database& db) {
        Statement remove(db.handle(), "DELETE FROM certificates WHERE id = ?");
        remove.bind(1, certificate.itemId);
        if (remove.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        // No matching row is reported as itemNotFound, for example on a second delete of the same
        // snapshot.
        return db.changes() > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    });
}

// ---- private keys ----

OSStatus Keychain::addPrivateKey(const KeychainBytes& der, const KeychainBytes& label, const KeychainAccess& access,
                                 const KeychainKeyAttributes& attributes, KeychainKeyRef* out) {
    kc::PKeyPtr pkey = kc::parsePrivateKey(der);
    if (!pkey) return KeychainStatus::invalidKeyData;
    return withStore(file_, [&](Database& db) {
        return insertKey(db, pkey.get(), label, access, attributes, path_, out);
    });
}

OSStatus Keychain::importWrappedPrivateKey(const KeychainBytes& encryptedPkcs8, const std::string& passphrase,
                                           const KeychainAccess& access, const KeychainKeyAttributes& attributes,
                                           KeychainKeyRef* out) {
    // Decrypts before the store is locked. A failure, whether from the passphrase or from the
    // data, comes back as the one status decode.
    kc::PKeyPtr pkey = kc::decryptPrivateKey(encryptedPkcs8, passphrase);
    if (!pkey) return KeychainStatus::decode;
    // No label is taken from the imported data; each key starts with this text and can be renamed
    // with setPrivateKeyLabel.
    static const std::string defaultLabel = "Imported Private Key";
    return withStore(file_, [&](Database& db) {
        return insertKey(db, pkey.get(), KeychainBytes(defaultLabel.begin(), defaultLabel.end()), access, attributes,
                         path_, out);
    });
}

std::vector<KeychainKeyRef> Keychain::privateKeys() const {
    std::vector<KeychainKeyRef> list;
    withStore(file_, [&](Database& db) {
        Statement rows(db.handle(), (std::string("SELECT ") + kKeyColumns + " FROM private_keys ORDER BY id").c_str());
        while (rows.step()) list.push_back(readKey(path_, rows));
        return KeychainStatus::success;
    });
    return list;
}

KeychainKeyRef Keychain::privateKeyWithId(std::int64_t itemId) const {
    KeychainKeyRef found;
    withStore(file_, [&](Database& db) {
        Statement row(db.handle(), (std::string("SELECT ") + kKeyColumns + " FROM private_keys WHERE id = ?").c_str());
        row.bind(1, itemId);
        if (row.step()) found = readKey(path_, row);
        return KeychainStatus::success;
    });
    return found;
}

KeychainKeyRef Keychain::privateKeyWithPublicKeyHash(const KeychainBytes& publicKeyHash) const {
    KeychainKeyRef found;
    withStore(file_, [&](Database& db) {
        // insertKey refuses a second key with the same hash, so one step is enough.
        Statement row(db.handle(),
                      (std::string("SELECT ") + kKeyColumns + " FROM private_keys WHERE public_key_hash = ?").c_str());
        row.bind(1, publicKeyHash);
        if (row.step()) found = readKey(path_, row);
        return KeychainStatus::success;
    });
    return found;
}

OSStatus Keychain::setPrivateKeyLabel(const KeychainKey& key, const KeychainBytes& label) {
    return withStore(file_, [&](Database& db) {
        Statement update(db.handle(), "UPDATE private_keys SET label = ? WHERE id = ?");
        update.bind(1, label).bind(2, key.itemId);
        if (update.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        // SQLite counts a matched row as changed even when the new label equals the old, so
        // setting the same label again is a success.
        return db.changes() > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    });
}

OSStatus Keychain::deletePrivateKey(const KeychainKey& key) {
    return withStore(file_, [&](Database& db) {
        Statement remove(db.handle(), "DELETE FROM private_keys WHERE id = ?");
        remove.bind(1, key.itemId);
        if (remove.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        return db.changes() > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    });
}

// ---- identities ----

std::vector<KeychainIdentityRef> Keychain::identities() const {
    std::vector<KeychainIdentityRef> list;
    withStore(file_, [&](Database& db) {
        // The join pairs certificates and keys of this keychain by public key hash. Two
        // certificates for one key give two identities; a certificate or key without a partner
        // gives none. The certificate columns come first, so readCertificate fits columns 0 to 4,
        // and the key starts at 5.
        std::string sql = "SELECT c.id, c.der, c.sha1, c.public_key_hash, c.subject_summary, k.id, k.label, k.key_size, "
                          "k.public_key_hash, k.permanent, k.sensitive, k.extractable, k.access_descriptor, "
                          "k.trusted_applications FROM certificates c JOIN private_keys k "
                          "ON c.public_key_hash = k.public_key_hash ORDER BY c.id";
        Statement rows(db.handle(), sql.c_str());
        while (rows.step()) {
            auto identity = std::make_shared<KeychainIdentity>();
            identity->certificate = readCertificate(path_, rows);
            // readKey counts from column 0 and cannot be used here; these indexes must follow the
            // column list above.
            auto key = std::make_shared<KeychainKey>();
            key->keychainPath = path_;
            key->itemId = rows.integer(5);
            key->label = rows.blob(6);
            key->keySizeInBits = static_cast<int>(rows.integer(7));
            key->publicKeyHash = rows.blob(8);
            key->attributes = {rows.integer(9) != 0, rows.integer(10) != 0, rows.integer(11) != 0};
            key->access = {rows.text(12), trustedApplicationsFromJson(rows.text(13))};
            identity->privateKey = key;
            list.push_back(identity);
        }
        return KeychainStatus::success;
    });
    return list;
}

// ---- generic passwords ----

OSStatus Keychain::addGenericPassword(const KeychainGenericPassword& attributes, const std::string& secret,
                                      bool updateExisting) {
    return withStore(file_, [&](Database& db) {
        // The lookup and the write share one transaction, so no second item with the same service
        // and account slips in between.
        Transaction tx(db);
        KeychainBytes secretBytes(secret.begin(), secret.end());
        {
            Statement exists(db.handle(), "SELECT id FROM generic_passwords WHERE service = ? AND account = ?");
            exists.bind(1, attributes.service).bind(2, attributes.account);
            if (exists.step()) {
                if (!updateExisting) return KeychainStatus::duplicateItem;
                // Replaces the secret, label and description only. The access descriptor and
                // trusted applications of the stored item stay, even when attributes carries
                // others.
                Statement update(db.handle(), "UPDATE generic_passwords SET secret = ?, label = ?, description = ? "
                                              "WHERE id = ?");
                update.bind(1, secretBytes).bind(2, attributes.label).bind(3, attributes.description).bind(4, exists.integer(0));
                // Wiped ahead of the run so that no return below leaves the secret in this buffer.
                OPENSSL_cleanse(secretBytes.data(), secretBytes.size());
                if (update.run() != SQLITE_OK) return KeychainStatus::writePermissions;
                tx.commit();
                return KeychainStatus::success;
            }
        }
        Statement insert(db.handle(), "INSERT INTO generic_passwords (service, account, label, description, secret, "
                                      "access_descriptor, trusted_applications) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, attributes.service)
            .bind(2, attributes.account)
            .bind(3, attributes.label)
            .bind(4, attributes.description)
            .bind(5, secretBytes)
            .bind(6, attributes.access.descriptor)
            .bind(7, trustedApplicationsJson(attributes.access));
        OPENSSL_cleanse(secretBytes.data(), secretBytes.size());
        if (insert.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        tx.commit();
        return KeychainStatus::success;
    });
}

OSStatus Keychain::findGenericPassword(const std::optional<std::string>& service,
                                       const std::optional<std::string>& account,
                                       KeychainGenericPasswordRef* out) const {
    return withStore(file_, [&](Database& db) {
        // Each numbered parameter appears twice but is bound once. A null one switches its
        // condition off, so with both absent the item with the lowest id is returned. An empty
        // string is no wildcard: it matches only items whose field is empty.
        std::string sql = std::string("SELECT ") + kPasswordColumns +
                          " FROM generic_passwords WHERE (?1 IS NULL OR service = ?1) AND (?2 IS NULL OR account = ?2) "
                          "ORDER BY id LIMIT 1";
        Statement row(db.handle(), sql.c_str());
        if (service) row.bind(1, *service); else row.bindNull(1);
        if (account) row.bind(2, *account); else row.bindNull(2);
        if (!row.step()) return KeychainStatus::itemNotFound;
        if (out) *out = readPassword(path_, row);
        return KeychainStatus::success;
    });
}

OSStatus Keychain::genericPasswordSecret(const KeychainGenericPassword& item, std::string* secret) const {
    return withStore(file_, [&](Database& db) {
        // Looks up by row id alone, so the item must come from this keychain; another keychain's
        // ids can coincide.
        Statement row(db.handle(), "SELECT secret FROM generic_passwords WHERE id = ?");
        row.bind(1, item.itemId);
        if (!row.step()) return KeychainStatus::itemNotFound;
        if (secret) *secret = row.text(0);
        return KeychainStatus::success;
    });
}

OSStatus Keychain::deleteGenericPassword(const KeychainGenericPassword& item) {
    return withStore(file_, [&](Database& db) {
        Statement remove(db.handle(), "DELETE FROM generic_passwords WHERE id = ?");
        remove.bind(1, item.itemId);
        if (remove.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        return db.changes() > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    });
}

// ---- identity preferences ----

OSStatus Keychain::setIdentityPreference(const std::string& service, const std::string& certificateSHA1) {
    return withStore(file_, [&](Database& db) {
        // One preference per service: a second call replaces the certificate. The conflict clause
        // needs a unique constraint on service in the table. The digest is stored as text and not
        // checked against the certificates.
        Statement upsert(db.handle(), "INSERT INTO identity_preferences (service, certificate_sha1) VALUES (?, ?) "
                                      "ON CONFLICT(service) DO UPDATE SET certificate_sha1 = excluded.certificate_sha1");
        upsert.bind(1, service).bind(2, certificateSHA1);
        return upsert.run() == SQLITE_OK ? KeychainStatus::success : KeychainStatus::writePermissions;
    });
}

OSStatus Keychain::removeIdentityPreference(const std::string& service) {
    return withStore(file_, [&](Database& db) {
        Statement remove(db.handle(), "DELETE FROM identity_preferences WHERE service = ?");
        remove.bind(1, service);
        if (remove.run() != SQLITE_OK) return KeychainStatus::writePermissions;
        return db.changes() > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    });
}

std::optional<std::string> Keychain::identityPreference(const std::string& service) const {
    // Stays empty both when the service has no preference and when the store cannot be read.
    std::optional<std::string> sha1;
    withStore(file_, [&](Database& db) {
        Statement row(db.handle(), "SELECT certificate_sha1 FROM identity_preferences WHERE service = ?");
        row.bind(1, service);
        if (row.step()) sha1 = row.text(0);
        return KeychainStatus::success;
    });
    return sha1;
}

// ---- trust settings ----

OSStatus Keychain::setTrustSetting(const KeychainTrustSetting& setting) {
    return withStore(file_, [&](Database& db) {
        // The pair of certificate and domain is the key, so one certificate can have a setting in
        // each domain, and setting it again replaces result and policies together.
        Statement upsert(db.handle(),
                         "INSERT INTO trust_settings (certificate_sha1, domain, result, policies) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT(certificate_sha1, domain) DO UPDATE SET result = excluded.result, "
                         "policies = excluded.policies");
        // Policies share one column as a JSON array; two policies a and b are stored as ["a","b"],
        // none as [].
        upsert.bind(1, setting.certificateSHA1)
            .bind(2, setting.domain)
            .bind(3, setting.result)
            .bind(4, nlohmann::json(setting.policies).dump());
        return upsert.run() == SQLITE_OK ? KeychainStatus::success : KeychainStatus::writePermissions;
    });
}

std::vector<KeychainTrustSetting> Keychain::trustSettings() const {
    std::vector<KeychainTrustSetting> list;
    withStore(file_, [&](Database& db) {
        Statement rows(db.handle(), "SELECT certificate_sha1, domain, result, policies FROM trust_settings ORDER BY rowid");
        while (rows.step()) {
            KeychainTrustSetting setting{rows.text(0), rows.text(1), rows.text(2), {}};
            // Text that is no JSON array leaves the setting with no policies rather than dropping
            // the setting.
            nlohmann::json policies = nlohmann::json::parse(rows.text(3), nullptr, false);
            if (policies.is_array())
                for (const auto& p : policies) setting.policies.push_back(p.get<std::string>());
            list.push_back(setting);
        }
        return KeychainStatus::success;
    });
    return list;
}

// ---- write scopes ----

struct KeychainWriteScope::Open {
    // The order of these members matters. They are built from top to bottom, so the transaction
    // begins under the lock, and destroyed from bottom to top, so it ends before the lock and then
    // the store go.
    std::shared_ptr<Store> store;
    std::unique_lock<std::recursive_mutex> lock;
    Transaction transaction;

    // The later initialisers read store, not opened, which is empty after the move; this works
    // because store is declared first.
    explicit Open(std::shared_ptr<Store> opened)
        : store(std::move(opened)), lock(store->lock()), transaction(store->database()) {}
};

KeychainWriteScope::KeychainWriteScope(const std::string& macPath) {
    // A missing or unusable store leaves open_ empty and the scope does nothing; the Keychain
    // calls made within it report the failure themselves. The mutex is recursive, so the thread
    // that holds the scope can lock again in those calls while other threads wait.
    try {
        if (std::shared_ptr<Store> store = storeOfKeychain(macPath))
            open_ = std::make_unique<Open>(std::move(store));
    } catch (const std::exception&) {
        open_.reset();
    }
}

// Defined here because Open is complete only here. A scope destroyed without commit lets its
// transaction go uncommitted.
KeychainWriteScope::~KeychainWriteScope() = default;

OSStatus KeychainWriteScope::commit() {
    // Also the result of a second commit, since the first one clears open_.
    if (!open_) return KeychainStatus::success;
    OSStatus status = KeychainStatus::success;
    try {
        open_->transaction.commit();
    } catch (const std::exception&) {
        status = KeychainStatus::writePermissions;
    }
    // Releases the lock at once, after a failed commit too, rather than at the end of the scope.
    open_.reset();
    return status;
}

// ---- across the search list ----

std::vector<KeychainIdentityRef> KeychainSearchIdentities() {
    std::vector<KeychainIdentityRef> all;
    for (const std::string& path : Keychain::searchList()) {
        std::shared_ptr<Keychain> keychain;
        if (Keychain::open(path, &keychain) != KeychainStatus::success) continue;
        for (auto& identity : keychain->identities()) all.push_back(identity);
    }
    return all;
}

OSStatus KeychainIdentityWithCertificate(const KeychainBytes& certificateDer, KeychainIdentityRef* out) {
    kc::X509Ptr cert = kc::parseCertificate(certificateDer);
    if (!cert) return KeychainStatus::decode;
    // The certificate need not be stored in a keychain; only a private key with its public key
    // hash has to be.
    KeychainBytes hash = kc::publicKeyHash(cert.get());
    for (const std::string& path : Keychain::searchList()) {
        std::shared_ptr<Keychain> keychain;
        if (Keychain::open(path, &keychain) != KeychainStatus::success) continue;
        if (KeychainKeyRef key = keychain->privateKeyWithPublicKeyHash(hash)) {
            auto identity = std::make_shared<KeychainIdentity>();
            auto certificate = std::make_shared<KeychainCertificate>();
            // The path of the key's keychain. itemId is not set, because this certificate is built
            // from the argument and not read from a row.
            certificate->keychainPath = path;
            certificate->der = certificateDer;
            certificate->sha1 = kc::sha1UpperHex(certificateDer);
            certificate->publicKeyHash = hash;
            certificate->subjectSummary = kc::subjectSummary(cert.get());
            identity->certificate = certificate;
            identity->privateKey = key;
            if (out) *out = identity;
            return KeychainStatus::success;
        }
    }
    return KeychainStatus::itemNotFound;
}

KeychainKeyRef KeychainRefreshKey(const KeychainKey& key) {
    std::shared_ptr<Keychain> keychain;
    if (Keychain::open(key.keychainPath, &keychain) != KeychainStatus::success) return nullptr;
    // Gives the key's present label and access, or null when the row has been deleted since.
    return keychain->privateKeyWithId(key.itemId);
}

OSStatus KeychainSign(const KeychainKey& key, const KeychainBytes& data, KeychainBytes* signature) {
    // Holds the store's lock through the signing. The caller gets only a status and the signature,
    // never the key bytes.
    return withStore(storeFile(key.keychainPath), [&](Database& db) {
        Statement row(db.handle(), "SELECT der FROM private_keys WHERE id = ?");
        row.bind(1, key.itemId);
        if (!row.step()) return KeychainStatus::itemNotFound;
        KeychainBytes der = row.blob(0);
        kc::PKeyPtr pkey = kc::parsePrivateKey(der);
        // Wiped before the parse result is tested, so bytes that fail to parse are wiped too.
        OPENSSL_cleanse(der.data(), der.size());
        if (!pkey) return KeychainStatus::invalidKeyData;
        std::optional<KeychainBytes> result = kc::signSHA1(pkey.get(), data);
        if (!result) return KeychainStatus::param;
        if (signature) *signature = std::move(*result);
        return KeychainStatus::success;
    });
}

}  // namespace platform

namespace simmac {

// The stored private key's DER bytes, for the simulated 802.1X client that hands the identity to
// a real supplicant. The caller wipes them after use.
std::optional<platform::KeychainBytes> exportPrivateKeyDer(const platform::KeychainKey& key) {
    // Stays nullopt when the keychain or the row is missing, as the status from withStore is
    // dropped.
    std::optional<platform::KeychainBytes> result;
    platform::withStore(platform::storeFile(key.keychainPath), [&](platform::Database& db) {
        platform::Statement row(db.handle(), "SELECT der FROM private_keys WHERE id = ?");
        row.bind(1, key.itemId);
        if (!row.step()) return platform::KeychainStatus::itemNotFound;
        result = row.blob(0);
        return platform::KeychainStatus::success;
    });
    return result;
}

}  // namespace simmac
