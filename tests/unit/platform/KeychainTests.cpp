#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <sys/stat.h>

#include <filesystem>

#include "KeychainToolRun.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Copies the characters without a terminating zero; a test that wants one in its data appends it.
KeychainBytes bytesOf(const std::string& text) {
    return KeychainBytes(text.begin(), text.end());
}

// Only the common name is set, which is what the keychain shows as the subject summary. Calls with
// the same key and different names give different certificates for one public key.
pki::TestCertificate certificateFor(const pki::TestKey& key, const std::string& cn) {
    pki::CertificateOptions options;
    options.subject = {{"CN", cn}};
    return pki::makeCertificate(key, options);
}

class KeychainStoreTest : public SimMacFixture {};

TEST_F(KeychainStoreTest, LoginAndSystemKeychainsLiveInTheMachineFolderAndOnlyTheOwnerCanReadThem) {
    auto login = Keychain::login();
    auto system = Keychain::system();
    ASSERT_TRUE(login && system);
    EXPECT_EQ(login->path(), (home() / "Library/Keychains/login.keychain").string());
    // Callers use the machine's own path, and resolve maps it into the test's root folder, so the
    // real system keychain is not touched.
    std::string systemFile = Paths::resolve("/Library/Keychains/System.keychain");
    EXPECT_EQ(systemFile, (root() / "Library/Keychains/System.keychain").string());
    struct stat info {};
    ASSERT_EQ(::stat(systemFile.c_str(), &info), 0);
    // The mask removes the file type bits from st_mode, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::shared_ptr<Keychain> other;
    // Opening by path does not create a keychain, unlike the calls for the login keychain.
    EXPECT_EQ(Keychain::open("/Library/Keychains/Missing.keychain", &other), KeychainStatus::noSuchKeychain);
    EXPECT_EQ(KeychainStatusMessage(KeychainStatus::itemNotFound),
              "The specified item could not be found in the keychain.");
}

TEST_F(KeychainStoreTest, CertificatesAreUniqueByHashAndRejectBytesThatAreNotACertificate) {
    auto login = Keychain::login();
    pki::TestCertificate cert = certificateFor(pki::TestKey::shared(0), "Alpha");
    KeychainCertificateRef stored;
    ASSERT_EQ(login->addCertificate(cert.der(), &stored), KeychainStatus::success);
    EXPECT_EQ(stored->sha1, cert.sha1UpperHex());
    EXPECT_EQ(stored->subjectSummary, "Alpha");
    // Adding the same bytes again is refused rather than ignored, so callers that may import twice
    // must expect this status.
    EXPECT_EQ(login->addCertificate(cert.der()), KeychainStatus::duplicateItem);
    EXPECT_EQ(login->addCertificate(bytesOf("not a certificate")), KeychainStatus::decode);

    ASSERT_TRUE(login->certificateWithSHA1(cert.sha1UpperHex()));
    EXPECT_EQ(login->deleteCertificate(*stored), KeychainStatus::success);
    // The reference outlives the item, and a second delete through it reports that nothing was
    // found.
    EXPECT_EQ(login->deleteCertificate(*stored), KeychainStatus::itemNotFound);
    EXPECT_TRUE(login->certificates().empty());
}

TEST_F(KeychainStoreTest, KeysKeepRawLabelRealKeySizeFlagsAndOrderedAccessList) {
    auto login = Keychain::login();
    // Static, so the slow key generation happens once per process. 1024 bits differ from the
    // shared key's 2048, so a fixed size in the keychain would show up below.
    static const pki::TestKey small = pki::TestKey::generate(1024);
    KeychainBytes label = bytesOf("Tornvale Vantrel - abc");
    // A label is raw bytes, not a C string: the zero at its end must survive storage.
    label.push_back('\0');
    KeychainAccess access{"Tornvale Vantrel Private Key",
                          {KeychainTrustedApplication::fromSpecifier("/usr/libexec/eapolclient"),
                           KeychainTrustedApplication::fromSpecifier("group://AirPort"),
                           KeychainTrustedApplication::fromSpecifier("/Applications/Tornvale.app")}};
    KeychainKeyRef key;
    // PKCS#1 DER of a 1024-bit key: its size is the modulus, not eight times the DER length.
    ASSERT_EQ(login->addPrivateKey(small.pkcs1Der(), label, access, {true, true, false}, &key), KeychainStatus::success);
    EXPECT_EQ(key->label, label);
    EXPECT_EQ(key->keySizeInBits, 1024);
    // The three flags were passed in the order permanent, sensitive, extractable.
    EXPECT_TRUE(key->attributes.permanent);
    EXPECT_TRUE(key->attributes.sensitive);
    EXPECT_FALSE(key->attributes.extractable);
    EXPECT_EQ(key->access, access);
    EXPECT_EQ(key->access.trustedApplications[1].kind, KeychainTrustedApplication::Kind::Group);
    EXPECT_EQ(key->access.trustedApplications[1].name, "AirPort");

    // The same key in its PKCS#8 form, where PKCS#1 was stored first: duplicates are found by the
    // key itself, not by the encoding handed in.
    EXPECT_EQ(login->addPrivateKey(small.pkcs8Der(), label, access, {}), KeychainStatus::duplicateItem);
    EXPECT_EQ(login->addPrivateKey(bytesOf("junk"), label, access, {}), KeychainStatus::invalidKeyData);

    ASSERT_EQ(login->setPrivateKeyLabel(*key, bytesOf("renamed")), KeychainStatus::success);
    // The key is read again from the keychain before its label is compared, so this checks what
    // was stored.
    EXPECT_EQ(KeychainRefreshKey(*key)->labelText(), "renamed");
}

TEST_F(KeychainStoreTest, WrappedKeyImportNeedsTheRightPassPhrase) {
    auto login = Keychain::login();
    const pki::TestKey& key = pki::TestKey::shared(0);
    // Encrypted PKCS#8, as the platform's export of a wrapped key produces it.
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
    // With -1 as the algorithm and a cipher given, OpenSSL uses the PBES2 scheme. The second -1
    // makes it measure the pass phrase, and the null salt makes it pick a random one; 2048 is the
    // iteration count.
    X509_SIG* wrapped = PKCS8_encrypt(-1, EVP_aes_256_cbc(), "pass phrase", -1, nullptr, 0, 2048, info);
    PKCS8_PRIV_KEY_INFO_free(info);
    ASSERT_NE(wrapped, nullptr);
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself and returns its length, so the bytes
    // are copied out and the buffer is released with OPENSSL_free.
    int n = i2d_X509_SIG(wrapped, &der);
    KeychainBytes bytes(der, der + n);
    OPENSSL_free(der);
    X509_SIG_free(wrapped);

    EXPECT_EQ(login->importWrappedPrivateKey(bytes, "wrong", {}, {}), KeychainStatus::decode);
    // A wrong pass phrase must leave nothing behind, not even a key without a label.
    EXPECT_TRUE(login->privateKeys().empty());
    KeychainKeyRef stored;
    ASSERT_EQ(login->importWrappedPrivateKey(bytes, "pass phrase", {"d", {}}, {}, &stored), KeychainStatus::success);
    // A wrapped key brings no label of its own and gets this fixed one; the description "d"
    // belongs to the access list. Callers who want another label set it afterwards.
    EXPECT_EQ(stored->labelText(), "Imported Private Key");
    EXPECT_EQ(stored->keySizeInBits, 2048);
}

TEST_F(KeychainStoreTest, IdentitiesPairCertificatesWithKeysInCertificateOrderAcrossTheSearchList) {
    auto login = Keychain::login();
    auto system = Keychain::system();
    const pki::TestKey& k0 = pki::TestKey::shared(0);
    const pki::TestKey& k1 = pki::TestKey::shared(1);
    const pki::TestKey& k2 = pki::TestKey::shared(2);
    // Keys stored in the opposite order of their certificates; one certificate has no key.
    ASSERT_EQ(login->addPrivateKey(k1.pkcs8Der(), bytesOf("second"), {}, {}), KeychainStatus::success);
    // Keys go in as second, first and certificates as first, lonely, second, so a result in key
    // order would differ from one in certificate order.
    ASSERT_EQ(login->addPrivateKey(k0.pkcs8Der(), bytesOf("first"), {}, {}), KeychainStatus::success);
    ASSERT_EQ(login->addCertificate(certificateFor(k0, "first").der()), KeychainStatus::success);
    ASSERT_EQ(login->addCertificate(certificateFor(k2, "lonely").der()), KeychainStatus::success);
    ASSERT_EQ(login->addCertificate(certificateFor(k1, "second").der()), KeychainStatus::success);
    pki::TestKey k3 = pki::TestKey::shared(3);
    ASSERT_EQ(system->addPrivateKey(k3.pkcs8Der(), bytesOf("system"), {}, {}), KeychainStatus::success);
    ASSERT_EQ(system->addCertificate(certificateFor(k3, "system").der()), KeychainStatus::success);

    std::vector<std::string> labels;
    // The login keychain comes first and gives "first" and "second", as "lonely" has no key and
    // drops out; the system keychain then adds "system".
    for (const auto& identity : KeychainSearchIdentities()) labels.push_back(identity->privateKey->labelText());
    EXPECT_EQ(labels, (std::vector<std::string>{"first", "second", "system"}));

    KeychainIdentityRef identity;
    // A certificate for this key is stored, but its private key is not, so no identity can be
    // formed.
    EXPECT_EQ(KeychainIdentityWithCertificate(certificateFor(k2, "x").der(), &identity), KeychainStatus::itemNotFound);
    // The certificate named "y" was never added to a keychain. It is enough that its public key
    // fits a stored private key.
    ASSERT_EQ(KeychainIdentityWithCertificate(certificateFor(k1, "y").der(), &identity), KeychainStatus::success);
    EXPECT_EQ(identity->privateKey->labelText(), "second");
}

TEST_F(KeychainStoreTest, SigningUsesTheStoredKeyWithPkcs1AndSha1) {
    auto login = Keychain::login();
    const pki::TestKey& key = pki::TestKey::shared(0);
    KeychainKeyRef stored;
    ASSERT_EQ(login->addPrivateKey(key.pkcs1Der(), bytesOf("k"), {}, {true, true, false}, &stored),
              KeychainStatus::success);
    KeychainBytes data = bytesOf("challenge and nonce");
    KeychainBytes signature;
    ASSERT_EQ(KeychainSign(*stored, data, &signature), KeychainStatus::success);
    // An RSA signature is as long as the modulus: 2048 bits make 256 bytes.
    ASSERT_EQ(signature.size(), 256u);

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // For an RSA key OpenSSL verifies with PKCS#1 v1.5 padding unless told otherwise, so a
    // signature with another padding or digest fails here.
    ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key.get()), 1);
    EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), signature.size(), data.data(), data.size()), 1);
    EVP_MD_CTX_free(ctx);

    login->deletePrivateKey(*stored);
    // The reference is still held, but signing looks for the key in the keychain, so a deleted key
    // can no longer be used.
    EXPECT_EQ(KeychainSign(*stored, data, &signature), KeychainStatus::itemNotFound);
}

TEST_F(KeychainStoreTest, GenericPasswordsAreUniquePerServiceAndAccountAndUpdatable) {
    auto login = Keychain::login();
    KeychainGenericPassword item;
    item.service = "AirPort";
    // The quotes check that the account name comes back unchanged.
    item.account = "Cafe \"Net\"";
    item.description = "AirPort network password";
    ASSERT_EQ(login->addGenericPassword(item, "first secret", false), KeychainStatus::success);
    EXPECT_EQ(login->addGenericPassword(item, "second", false), KeychainStatus::duplicateItem);
    // The last argument permits an update: with false an existing pair of service and account is
    // refused, with true its secret is replaced.
    ASSERT_EQ(login->addGenericPassword(item, "second", true), KeychainStatus::success);

    KeychainGenericPasswordRef found;
    EXPECT_EQ(login->findGenericPassword(std::string("AirPort"), std::string("other"), &found),
              KeychainStatus::itemNotFound);
    // Without an account the service alone decides; with one, both must match.
    ASSERT_EQ(login->findGenericPassword(std::string("AirPort"), std::nullopt, &found), KeychainStatus::success);
    EXPECT_EQ(found->account, "Cafe \"Net\"");
    EXPECT_EQ(found->description, "AirPort network password");
    std::string secret;
    // A found item carries its attributes, while the secret takes a separate call.
    ASSERT_EQ(login->genericPasswordSecret(*found, &secret), KeychainStatus::success);
    EXPECT_EQ(secret, "second");
    EXPECT_EQ(login->deleteGenericPassword(*found), KeychainStatus::success);
    EXPECT_EQ(login->findGenericPassword(std::string("AirPort"), std::nullopt, &found), KeychainStatus::itemNotFound);
}

TEST_F(KeychainStoreTest, IdentityPreferencesAndTrustSettingsAreReplacedPerKey) {
    auto login = Keychain::login();
    const std::string service = "com.apple.network.eap.user.identity.wlan.ssid.Corp";
    EXPECT_FALSE(login->identityPreference(service));
    login->setIdentityPreference(service, "AA");
    login->setIdentityPreference(service, "BB");
    EXPECT_EQ(login->identityPreference(service), "BB");
    EXPECT_EQ(login->removeIdentityPreference(service), KeychainStatus::success);
    EXPECT_FALSE(login->identityPreference(service));

    login->setTrustSetting({"AA", "admin", "trustAsRoot", {"basic"}});
    // Same certificate and same domain, so this replaces the first setting. Its policies are
    // replaced too, not merged: "basic" appears once.
    login->setTrustSetting({"AA", "admin", "trustRoot", {"basic", "eap", "ssl"}});
    auto settings = login->trustSettings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].result, "trustRoot");
    EXPECT_EQ(settings[0].policies, (std::vector<std::string>{"basic", "eap", "ssl"}));
}

// A keychain's store stays open in the process between calls. Another process's writes still
// show at once, and a keychain file removed or replaced under it (an emptied keychain, a copied
// one) is opened again: its old contents never come back.
TEST_F(KeychainStoreTest, AStoreKeptOpenSeesOtherProcessesAndAFileRemovedOrReplaced) {
    auto login = Keychain::login();
    auto system = Keychain::system();
    KeychainGenericPasswordRef found;
    EXPECT_EQ(login->findGenericPassword(std::string("AirPort"), std::string("Cafe"), &found), KeychainStatus::itemNotFound);
    // The tool names no keychain and its item turns up in the login keychain, which was opened and
    // searched before the write.
    ASSERT_EQ(runStandInTool("security", {"add-generic-password", "-a", "Cafe", "-s", "AirPort", "-p", "one"}).status, 0);
    EXPECT_EQ(login->findGenericPassword(std::string("AirPort"), std::string("Cafe"), &found), KeychainStatus::success);

    ASSERT_EQ(system->addCertificate(certificateFor(pki::TestKey::shared(0), "Copied").der()), KeychainStatus::success);
    std::string loginFile = Paths::resolve(login->path());
    fs::remove(loginFile);
    // The copy has the same path but is another file, so a store that still held the removed one
    // would go on answering from it.
    fs::copy_file(Paths::resolve(system->path()), loginFile);
    auto certificates = login->certificates();
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0]->subjectSummary, "Copied");
    // The password lived in the removed file; the copy of the system keychain never had it.
    EXPECT_EQ(login->findGenericPassword(std::string("AirPort"), std::string("Cafe"), &found), KeychainStatus::itemNotFound);

    fs::remove(loginFile);
    EXPECT_TRUE(login->certificates().empty());
    // A handle whose file is gone reads as empty but refuses writes and does not recreate the
    // file. A new call to Keychain::login() does that.
    EXPECT_EQ(login->addCertificate(certificateFor(pki::TestKey::shared(1), "x").der()), KeychainStatus::noSuchKeychain);
    EXPECT_TRUE(Keychain::login()->certificates().empty());  // made again, empty
    EXPECT_TRUE(fs::exists(loginFile));
}

// The writes of one scope (a key, its label, its certificate) land together: another process
// sees none of them before the commit, and a scope left without commit leaves nothing, even what
// an inner scope committed. A failing step inside undoes only itself.
TEST_F(KeychainStoreTest, AWriteScopeLandsItsWritesTogetherOrNotAtAll) {
    auto login = Keychain::login();
    const pki::TestKey& key = pki::TestKey::shared(0);
    pki::TestCertificate cert = certificateFor(key, "Alpha");
    KeychainGenericPassword item;
    item.service = "AirPort";
    item.account = "Cafe";
    auto anotherProcessFindsThePassword = [] {
        return runStandInTool("security", {"find-generic-password", "-a", "Cafe", "-s", "AirPort"}).status == 0;
    };
    // An ASSERT in here leaves this lambda and not the test, so the callers check the outcome
    // themselves afterwards.
    auto writeAll = [&] {
        KeychainKeyRef stored;
        ASSERT_EQ(login->addPrivateKey(key.pkcs8Der(), bytesOf("Imported Private Key"), {}, {}, &stored),
                  KeychainStatus::success);
        ASSERT_EQ(login->setPrivateKeyLabel(*stored, bytesOf("labelled")), KeychainStatus::success);
        ASSERT_EQ(login->addCertificate(cert.der()), KeychainStatus::success);
        // The refused duplicate must not spoil the scope: the key, label and certificate written
        // before it still land with the outer commit.
        EXPECT_EQ(login->addCertificate(cert.der()), KeychainStatus::duplicateItem);
        KeychainWriteScope inner(login->path());
        ASSERT_EQ(login->addGenericPassword(item, "secret", false), KeychainStatus::success);
        // Success here does not publish anything yet. The inner scope hands its password to the
        // outer one, which decides over both.
        EXPECT_EQ(inner.commit(), KeychainStatus::success);
    };
    {
        // No commit follows in this block, so the end of the scope discards the writes, including
        // the password that the inner scope committed.
        KeychainWriteScope writes(login->path());
        writeAll();
        ASSERT_EQ(login->identities().size(), 1u);  // the writing thread sees its own writes
        EXPECT_FALSE(anotherProcessFindsThePassword());
    }
    EXPECT_TRUE(login->privateKeys().empty());
    EXPECT_TRUE(login->certificates().empty());
    EXPECT_FALSE(anotherProcessFindsThePassword());
    {
        KeychainWriteScope writes(login->path());
        writeAll();
        EXPECT_FALSE(anotherProcessFindsThePassword());
        EXPECT_EQ(writes.commit(), KeychainStatus::success);
    }
    EXPECT_TRUE(anotherProcessFindsThePassword());
    auto identities = login->identities();
    ASSERT_EQ(identities.size(), 1u);
    // The import gave the key its first label and a later step changed it, so this shows that both
    // writes arrived and in order.
    EXPECT_EQ(identities[0]->privateKey->labelText(), "labelled");
}

}  // namespace
