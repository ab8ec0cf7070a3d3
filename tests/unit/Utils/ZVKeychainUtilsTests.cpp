/*
 * Exercises the keychain helpers against the simulated Mac of SimMacFixture: finding, relabelling
 * and deleting identities, importing PKCS#12 bundles, storing keys and certificates, setting
 * identity preferences, and signing. Tests that need identities first put them in the login
 * keychain, then call a helper and check its status, what the keychain holds afterwards and the
 * log. Private key labels tie this together: a fixed prefix and the SHA-1 of a login name select a
 * user's identities, and a suffix tells them apart. Where a helper runs the security tool, the
 * recorded calls show its exact arguments.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "KeychainTestIdentities.h"
#include "SimMacFixture.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVCrypto.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Kept as a literal so that the label searches do not depend on calculateSHA, which
// DigestsAndHexadecimal checks against it.
const std::string kAliceSHA = "522b276a356bdf39013dfabea2cd43e141ecc9e8";  // SHA-1 of "alice"

// The suffix separates several identities of the same login: labels "A" and "B" share everything
// before it, so a prefix search finds both and an exact search finds one.
std::string aliceLabel(const std::string& uuid) {
    return "Tornvale Vantrel - " + kAliceSHA + " - " + uuid;
}

// The serial number is the key index plus one, so key 2 gets serial 03. A test can then tell from
// the serial which certificate an identity was paired with, even when two certificates share the
// name "alice".
pki::TestCertificate certificateFor(int keyIndex, const std::string& cn) {
    pki::CertificateOptions options;
    options.subject = {{"CN", cn}};
    options.serial = {static_cast<unsigned char>(keyIndex + 1)};
    return pki::makeCertificate(pki::TestKey::shared(keyIndex), options);
}

// Keeps the order of the search result, so comparing with a list of labels checks the order as
// well as the content.
std::vector<std::string> labelsOf(const std::vector<ZVIdentityDictionaryPtr>& identities) {
    std::vector<std::string> labels;
    for (const auto& identity : identities) labels.push_back(identity->privateKeyLabel);
    return labels;
}

// Adds to the simulated Mac a keychain filled with a known mix of identities and a view of the
// security tool's calls. A test that needs the mix calls storeFourIdentities itself, after any
// setting such as the system version.
class ZVKeychainUtilsTest : public SimMacFixture {
protected:
    // Two identities of alice, one of another application, one of bob, in this order.
    void storeFourIdentities() {
        // The position in stored_ equals the key index, so stored_[2] is the certificate of key 2,
        // labelled "B". Tests rely on this to get the hash of a given identity.
        auto login = Keychain::login();
        stored_ = {certificateFor(0, "alice"), certificateFor(1, "other"), certificateFor(2, "alice"),
                   certificateFor(3, "bob")};
        addTestIdentity(login, pki::TestKey::shared(0), stored_[0], aliceLabel("A"));
        addTestIdentity(login, pki::TestKey::shared(1), stored_[1], "Other App Key");
        addTestIdentity(login, pki::TestKey::shared(2), stored_[2], aliceLabel("B"));
        addTestIdentity(login, pki::TestKey::shared(3), stored_[3],
                        "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA("bob") + " - C");
    }
    // Empty until storeFourIdentities has run; index it only after that call.
    std::vector<pki::TestCertificate> stored_;
    // Drops the calls of other tools but keeps the order, so calls[0] is the first run of security
    // in the test and back() the latest.
    std::vector<nlohmann::json> securityCalls() const {
        std::vector<nlohmann::json> calls;
        for (auto& call : toolCalls())
            if (call["tool"] == "security") calls.push_back(call);
        return calls;
    }
};

TEST_F(ZVKeychainUtilsTest, SearchesByPrefixByExactLabelOrForEverything) {
    storeFourIdentities();
    std::vector<ZVIdentityDictionaryPtr> found;
    // The prefix ends after the hash, without the suffix, so it covers both of alice's identities
    // and passes over the other two.
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, "Tornvale Vantrel - " + kAliceSHA, std::nullopt), 0);
    EXPECT_EQ(labelsOf(found), (std::vector<std::string>{aliceLabel("A"), aliceLabel("B")}));
    // Challenge numbers count the matches, not the places in the keychain: "B" is stored third but
    // is the second match, so it becomes clientCert1-Challenge.
    EXPECT_EQ(found[0]->challenge, "clientCert0-Challenge");
    EXPECT_EQ(found[1]->challenge, "clientCert1-Challenge");
    EXPECT_EQ(found[1]->info.commonName, "alice");
    EXPECT_TRUE(found[1]->info.invalidityDate && found[1]->info.issuerName);
    ASSERT_TRUE(found[1]->privateKey && found[1]->certificate && found[1]->identity);
    EXPECT_EQ(found[1]->info.serialHex, "03");  // the certificate of key 2
    EXPECT_TRUE(logContains("Found 2 matching identities"));

    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt), 0);
    // The same vector is passed again after it held two entries. A size of 4 rather than 6 shows
    // that a search replaces the old content.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[3]->challenge, "clientCert3-Challenge");
    EXPECT_EQ(found[1]->privateKeyLabel, "Other App Key");

    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, aliceLabel("B")), 0);
    EXPECT_EQ(labelsOf(found), (std::vector<std::string>{aliceLabel("B")}));
    // Numbering starts again at 0 for each search, so one identity can carry different challenges:
    // "B" was number 1 in the prefix search above.
    EXPECT_EQ(found[0]->challenge, "clientCert0-Challenge");
}

TEST_F(ZVKeychainUtilsTest, ALabelStoredWithATrailingNulMatchesItsExactLabel) {
    std::string label = aliceLabel("NUL");
    // Adding '\0' to a std::string makes it one byte longer, so the stored label differs from the
    // searched one in length. It must still match, and the label handed back must be the one
    // without the extra byte.
    addTestIdentity(Keychain::login(), pki::TestKey::shared(0), certificateFor(0, "alice"), label + '\0');
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, label), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->privateKeyLabel, label);
}

// A private key without a label is not one of ours to offer: it is skipped with the key-label
// failure lines and gets no challenge number; the identities after it are numbered on.
TEST_F(ZVKeychainUtilsTest, AnIdentityWhosePrivateKeyHasNoLabelIsSkipped) {
    auto login = Keychain::login();
    addTestIdentity(login, pki::TestKey::shared(0), certificateFor(0, "alice"), aliceLabel("A"));
    addTestIdentity(login, pki::TestKey::shared(1), certificateFor(1, "unlabelled"), "");
    addTestIdentity(login, pki::TestKey::shared(2), certificateFor(2, "alice"), aliceLabel("B"));

    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(labelsOf(found), (std::vector<std::string>{aliceLabel("A"), aliceLabel("B")}));
    // "B" is third in the keychain but gets number 1, because the skipped identity at position 1
    // uses up no number.
    EXPECT_EQ(found[1]->challenge, "clientCert1-Challenge");
    EXPECT_TRUE(logContains("_ERROR::could not find any private keys (NSString=null)"));
    EXPECT_TRUE(logContains("_WARNING::Could not read privateKey label for Certificate: unlabelled"));
    EXPECT_TRUE(logContains("Found 2 matching identities"));

    std::string label = "unchanged";
    // Asks for the label of the skipped key directly. Failure gives the not-found status and
    // leaves the caller's string as it was, so the output may be used only when the status is 0.
    EXPECT_EQ(ZVKeychainUtils::retrieveSecPrivateKeyLabel(&label, login->privateKeys()[1]), -25300);
    EXPECT_EQ(label, "unchanged");
}

// Two ways to find nothing give the same status but different log lines: an empty keychain is
// reported as an error, a filter without a match as a warning.
TEST_F(ZVKeychainUtilsTest, NothingMatchingGivesNotFound) {
    std::vector<ZVIdentityDictionaryPtr> found;
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt), -25300);
    EXPECT_TRUE(logContains("could not find any identities -25300"));
    storeFourIdentities();
    // Both filters are given and neither fits any of the four labels.
    EXPECT_EQ(ZVKeychainUtils::retrieveIdentities(&found, "Nobody - ", "no label"), -25300);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(logContains("_WARNING::Could not find any matching identities"));
}

TEST_F(ZVKeychainUtilsTest, BeforeLionTheDictionaryHasNoCertificateFields) {
    // 10.6 lies below Lion's 10.7. The search itself still works there and returns the four
    // identities; just the fields read from the certificate stay empty, so callers must test them
    // before use.
    setOSVersion(10, 6, 8);
    storeFourIdentities();
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt), 0);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_FALSE(found[0]->info.commonName);
    EXPECT_FALSE(found[0]->info.invalidityDate);
}

TEST_F(ZVKeychainUtilsTest, MissingCertificateFieldsAreLeftOutWithAWarning) {
    pki::CertificateOptions options;
    // A subject with an organization but no common name, and no key identifiers, is enough to
    // leave fields empty. The identity is still returned, with a warning in the log for the
    // missing name and subject key identifier.
    options.subject = {{"O", "No Common Name"}};
    options.subjectKeyIdentifier = false;
    options.authorityKeyIdentifier = false;
    addTestIdentity(Keychain::login(), pki::TestKey::shared(0), pki::makeCertificate(pki::TestKey::shared(0), options),
                    "x");
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt), 0);
    EXPECT_FALSE(found[0]->info.subjectKeyIdentifier);
    EXPECT_FALSE(found[0]->info.commonName);
    EXPECT_TRUE(logContains("_WARNING::No subjectKeyIdentifier in '"));
    EXPECT_TRUE(logContains("_WARNING::No CN in '"));
}

TEST_F(ZVKeychainUtilsTest, DigestsAndHexadecimal) {
    EXPECT_EQ(ZVKeychainUtils::calculateSHA("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ZVKeychainUtils::calculateSHA("alice"), kAliceSHA);
    const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    // Every byte gives two lower-case digits with its leading zero kept: 0x00 becomes "00" and
    // 0x0F becomes "0f", so four bytes make eight characters.
    EXPECT_EQ(ZVKeychainUtils::hexStringValue(bytes, sizeof bytes), "000fa0ff");
    // This is the raw digest of 20 bytes; the text from calculateSHA is twice as long, 40
    // characters.
    EXPECT_EQ(ZVKeychainUtils::sha1Digest("abc", 3).size(), 20u);
}

TEST_F(ZVKeychainUtilsTest, DeletesByTheUpperCaseCertificateHashOnly) {
    storeFourIdentities();
    std::string hashB = stored_[2].sha1UpperHex();
    std::string lower = hashB;
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // The lower-case form of a stored hash matches nothing, just like the made-up hash after it.
    // Both calls still return 0, so a status of 0 does not tell that something was deleted; the
    // count of 4 shows that nothing was.
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForHash(lower, "Tornvale Vantrel - "), 0);
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForHash(std::string(40, 'F'), "Tornvale Vantrel - "), 0);
    EXPECT_EQ(KeychainSearchIdentities().size(), 4u);

    // A prefix that finds nothing falls back to the default prefix.
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForHash(hashB, "Staff WiFi -"), 0);
    std::vector<ZVIdentityDictionaryPtr> left;
    // An unfiltered search shows that "B" alone is gone, and that the other identity of alice,
    // which shares its login hash, was left in place.
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&left, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(labelsOf(left), (std::vector<std::string>{aliceLabel("A"), "Other App Key",
                                                        "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA("bob") + " - C"}));
    // Key and certificate are both gone.
    EXPECT_EQ(Keychain::login()->privateKeys().size(), 3u);
    EXPECT_EQ(Keychain::login()->certificates().size(), 3u);
}

TEST_F(ZVKeychainUtilsTest, DeletingByUserNameRemovesOnlyTheFirstPairOfThatLogin) {
    storeFourIdentities();
    // The login name is matched through its hash in the label. "A" comes first in the keychain, so
    // it is removed and "B" stays; removing both would take a second call.
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForUsername("alice"), 0);
    std::vector<ZVIdentityDictionaryPtr> left;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&left, "Tornvale Vantrel - " + kAliceSHA, std::nullopt), 0);
    EXPECT_EQ(labelsOf(left), (std::vector<std::string>{aliceLabel("B")}));
    EXPECT_EQ(Keychain::login()->privateKeys().size(), 3u);
    EXPECT_EQ(Keychain::login()->certificates().size(), 3u);
    // Unlike deletion by certificate hash, a login without a match gives the not-found status, and
    // so does a null identity.
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForUsername("carol"), -25300);
    EXPECT_EQ(ZVKeychainUtils::deletePrivateKeyAndCertificateForIdentity(nullptr), -25300);
}

TEST_F(ZVKeychainUtilsTest, ImportsAPkcs12WithTheToolAndAnExactAccessList) {
    std::string label = aliceLabel("P12");
    pki::Bytes p12 = pki::makePkcs12(pki::TestKey::shared(0), certificateFor(0, "alice"), "Rand0mPassw0rd16", label);
    ZVErrorPtr error;
    // If the import fails, the streamed text puts the error's domain, code and message into the
    // test output.
    ASSERT_TRUE(ZVKeychainUtils::importP12Data(p12, std::string("Rand0mPassw0rd16"), &error)) << ZVStringWithFormat("%@", error);
    EXPECT_EQ(error, nullptr);

    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, label), 0);
    const KeychainKey& key = *found[0]->privateKey;
    using App = KeychainTrustedApplication;
    // Vectors compare in order, so this fixes the sequence as well as the members: the EAP client,
    // this application, then the AirPort group, the same order as the -T options below.
    EXPECT_EQ(key.access.trustedApplications,
              (std::vector<App>{App::fromSpecifier(ZVUtils::pathForEAPOLClient()),
                                App::fromSpecifier(Bundle::bundlePath()), {App::Kind::Group, "AirPort"}}));
    // The result of the -x option: the imported private key cannot be exported from the keychain
    // again.
    EXPECT_FALSE(key.attributes.extractable);

    auto calls = securityCalls();
    ASSERT_EQ(calls.size(), 1u);
    std::string p12Path = (fs::path(ZVExtensions::tempDirectoryPath()) / "enrolledTornvale.p12").string();
    // The whole argument list is compared, so an added, missing or moved option fails the test.
    // The recorded call shows a marker in place of the password.
    EXPECT_EQ(calls[0]["argv"], nlohmann::json({"security", "import", p12Path, "-k", Keychain::loginKeychainPath(), "-P",
                                                "<redacted>", "-f", "pkcs12", "-T", ZVUtils::pathForEAPOLClient(), "-T",
                                                Bundle::bundlePath(), "-T", "group://AirPort", "-x"}));
    EXPECT_FALSE(logContains("Rand0mPassw0rd16"));
    // The bundle has to be written to disk for the tool to read it, and must be gone once the
    // import returns.
    EXPECT_FALSE(fs::exists(p12Path));
}

TEST_F(ZVKeychainUtilsTest, AWrongPkcs12PasswordFailsWithTheToolsComplaint) {
    pki::Bytes p12 = pki::makePkcs12(pki::TestKey::shared(0), certificateFor(0, "alice"), "right", "label");
    ZVErrorPtr error;
    EXPECT_FALSE(ZVKeychainUtils::importP12Data(p12, std::string("wrong"), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    // The code is 0 even though the import failed. Callers have to go by the returned false or the
    // error pointer, not by the code.
    EXPECT_EQ(error->code, 0);
    EXPECT_NE(error->info("message").find("MAC verification failed"), std::string::npos);
    EXPECT_TRUE(logContains("_ERROR::could not import PKCS12 data (SCRIPT) : "));
    // The bundle holds a private key: it does not outlast the import, failed or not.
    EXPECT_FALSE(fs::exists(fs::path(ZVExtensions::tempDirectoryPath()) / "enrolledTornvale.p12"));
    // A failed import leaves no key behind.
    EXPECT_TRUE(Keychain::login()->privateKeys().empty());
}

TEST_F(ZVKeychainUtilsTest, StoresAKeyWithItsLabelAccessListAndRealSizeThenItsCertificate) {
    const pki::TestKey& key = pki::TestKey::shared(0);
    pki::Bytes der = key.pkcs1Der();
    std::string label = aliceLabel("K");
    // The key is stored before its certificate: saving a certificate needs its private key in a
    // keychain already, as StorageFailuresReturnThePlatformStatus shows.
    ASSERT_EQ(ZVKeychainUtils::savePrivateKeyWithLabel(label, der, static_cast<int>(der.size())), 0);

    auto keys = Keychain::login()->privateKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->labelText(), label);
    // A 2048-bit key in this form takes roughly 1190 bytes, so counting eight bits for each would
    // give a size near 9500.
    EXPECT_EQ(keys[0]->keySizeInBits, 2048);  // not 8 x the DER length
    EXPECT_TRUE(keys[0]->attributes.permanent);
    EXPECT_TRUE(keys[0]->attributes.sensitive);
    using App = KeychainTrustedApplication;
    // The list differs from that of an imported key in two ways. The AirPort group comes before
    // this application, and the client's path is written out in its Contents layout instead of
    // being asked from ZVUtils::pathForEAPOLClient.
    EXPECT_EQ(keys[0]->access,
              (KeychainAccess{"Tornvale Vantrel Private Key",
                              {App::fromSpecifier("/System/Library/SystemConfiguration/EAPOLController.bundle/"
                                                  "Contents/Resources/eapolclient"),
                               {App::Kind::Group, "AirPort"}, App::fromSpecifier(Bundle::bundlePath())}}));

    pki::TestCertificate cert = certificateFor(0, "alice");
    // No label is passed for the certificate. The identity is found afterwards by the label of its
    // key, and the SHA-1 comparison proves that the two were paired.
    ASSERT_EQ(ZVKeychainUtils::saveCertificateWithLabel(std::nullopt, cert.der()), 0);
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, label), 0);
    EXPECT_EQ(found[0]->certificate->sha1, cert.sha1UpperHex());

    // Already there: the platform's status is returned unchanged.
    EXPECT_EQ(ZVKeychainUtils::saveCertificateWithLabel(std::nullopt, cert.der()), -25299);
    EXPECT_TRUE(logContains("_ERROR::SecItemAdd Failed: "));
}

TEST_F(ZVKeychainUtilsTest, StorageFailuresReturnThePlatformStatus) {
    // Three bytes that form no valid key, and below no valid certificate, fail while the object is
    // being created, before anything is added to the keychain.
    EXPECT_EQ(ZVKeychainUtils::savePrivateKeyWithLabel("x", {1, 2, 3}, 3), -67677);
    EXPECT_TRUE(logContains("_ERROR::SecKeyCreateFromData Failed: "));
    EXPECT_EQ(ZVKeychainUtils::saveCertificateWithLabel(std::nullopt, {1, 2, 3}), -67677);
    EXPECT_TRUE(logContains("_ERROR::SecCertificateCreateWithData Failed: "));
    // A certificate whose private key is in no keychain.
    EXPECT_EQ(ZVKeychainUtils::saveCertificateWithLabel(std::nullopt, certificateFor(1, "x").der()), -25300);
    EXPECT_TRUE(logContains("_ERROR::SecIdentityCreateWithCertificate Failed: "));
    // No failed call leaves a certificate behind, not even the last one, whose data was well
    // formed.
    EXPECT_TRUE(Keychain::login()->certificates().empty());
}

TEST_F(ZVKeychainUtilsTest, RelabelledKeysAreFoundByTheirNewLabel) {
    storeFourIdentities();
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, "Other App Key"), 0);
    // Changes the label of the key in the keychain, not just of the object in hand, which the new
    // search confirms. The key keeps its place: it was stored second, so "R" is listed between "A"
    // and "B".
    ASSERT_EQ(ZVKeychainUtils::updatePrivateKeyWithlabel(found[0]->privateKey, aliceLabel("R")), 0);
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, "Tornvale Vantrel - " + kAliceSHA, std::nullopt), 0);
    EXPECT_EQ(labelsOf(found), (std::vector<std::string>{aliceLabel("A"), aliceLabel("R"), aliceLabel("B")}));
}

TEST_F(ZVKeychainUtilsTest, IdentityPreferencesPassEveryValueAsItsOwnArgument) {
    storeFourIdentities();
    // Mixes what could go wrong on the way to the tool: a non-ASCII letter, both kinds of quotes,
    // a shell substitution and a format placeholder. The name must arrive unchanged as part of one
    // argument, and appear unchanged in the log.
    const std::string ssid = "Caf\xC3\xA9 \"Guest\" 'net' $(reboot) %@";
    const std::string service = "com.apple.network.eap.user.identity.wlan.ssid." + ssid;
    std::string hash = stored_[0].sha1UpperHex();

    // A missing hash and an empty one mean the same: no -Z option is passed. With a hash, -Z picks
    // the exact certificate, which matters as two certificates here are named "alice".
    ZVKeychainUtils::addIdentityPreferenceForCommonName("alice", ssid, std::nullopt);
    ZVKeychainUtils::addIdentityPreferenceForCommonName("alice", ssid, std::string());
    ZVKeychainUtils::addIdentityPreferenceForCommonName("alice", ssid, hash);
    // The LAN variant uses the fixed default service, so the name "Office LAN" does not appear in
    // the arguments.
    ZVKeychainUtils::addIdentityPreferenceForCommonNameLAN("bob", "Office LAN");
    auto calls = securityCalls();
    ASSERT_EQ(calls.size(), 4u);
    nlohmann::json withoutHash = {"security", "set-identity-preference", "-c", "alice", "-s", service};
    EXPECT_EQ(calls[0]["argv"], withoutHash);
    EXPECT_EQ(calls[1]["argv"], withoutHash);
    EXPECT_EQ(calls[2]["argv"], nlohmann::json({"security", "set-identity-preference", "-c", "alice", "-s", service,
                                                "-Z", hash}));
    EXPECT_EQ(calls[3]["argv"], nlohmann::json({"security", "set-identity-preference", "-c", "bob", "-s",
                                                "com.apple.network.eap.user.identity.default"}));
    // Three calls set a preference for the same service; the one with the hash of stored_[0] came
    // last and is what remains.
    EXPECT_EQ(Keychain::login()->identityPreference(service), hash);
    EXPECT_TRUE(logContains("_INFO::Setting identity preference in keychain for [" + ssid + "]"));

    ZVKeychainUtils::removeIdentityPreferenceForSSID(ssid);
    // Removal passes -n in place of a certificate name and must use the same service string as
    // setting did, or the old preference would stay.
    EXPECT_EQ(securityCalls().back()["argv"], nlohmann::json({"security", "set-identity-preference", "-n", "-s", service}));
    EXPECT_FALSE(Keychain::login()->identityPreference(service));
    EXPECT_TRUE(logContains("_INFO::Removing identity preference in keychain for [" + ssid + "]"));
}

TEST_F(ZVKeychainUtilsTest, SignaturesVerifyAndAreLaidOutAsTheBase64RuleSays) {
    addTestIdentity(Keychain::login(), pki::TestKey::shared(0), certificateFor(0, "alice"), aliceLabel("S"));
    std::vector<ZVIdentityDictionaryPtr> found;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, aliceLabel("S")), 0);
    // The zero byte in the middle checks that the data is signed by its length and not cut at a
    // terminator.
    std::vector<unsigned char> data = {'c', 'h', 0x00, 0xFF, 'n', 'o', 'n', 'c', 'e'};

    std::optional<std::string> text = ZVCrypto::signatureUsingKeyRef(data, found[0]->privateKey);
    ASSERT_TRUE(text);
    // 256 bytes: 344 characters in six lines, CR LF between them and none at the end.
    EXPECT_EQ(text->size(), 344u + 5 * 2);
    // A full line is 64 characters plus CR LF, 66 in all. The first break is at 1 * 66 - 2 = 64
    // and the fifth at 5 * 66 - 2 = 328; the last 24 characters follow it.
    for (size_t line = 1; line <= 5; ++line) EXPECT_EQ(text->substr(line * 66 - 2, 2), "\r\n");
    EXPECT_NE(text->substr(text->size() - 2), "\r\n");

    // Decoding has to pass over the line breaks to get the signature bytes back.
    std::vector<unsigned char> signature = ZVBase64::decode(*text);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Verifies with OpenSSL and the test key itself, independently of the signing code. The value
    // 1 means success in both calls; a wrong signature gives another value.
    ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, pki::TestKey::shared(0).get()), 1);
    EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), signature.size(), data.data(), data.size()), 1);
    EVP_MD_CTX_free(ctx);

    EXPECT_EQ(ZVCrypto::signatureUsingKeyRef(data, nullptr), std::nullopt);
    ZVKeychainUtils::deletePrivateKeyAndCertificateForIdentity(found[0]);
    // The caller still holds the key object, but its keychain item has been deleted, so signing
    // fails with an empty result and a log line, as opposed to the null key above, which is turned
    // down beforehand.
    EXPECT_EQ(ZVCrypto::signatureUsingKeyRef(data, found[0]->privateKey), std::nullopt);
    EXPECT_TRUE(logContains("_ERROR::SecTransformExecute Failed: "));
}

}  // namespace
