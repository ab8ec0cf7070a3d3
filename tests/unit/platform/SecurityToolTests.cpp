#include <gtest/gtest.h>

#include "KeychainToolRun.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "platform/Keychain.h"

using namespace platform;

namespace {

// Handed to single tool runs instead of being set in this process, so the runs around them stay
// unprivileged.
const std::pair<std::string, std::string> kPrivileged{"SIMMAC_PRIVILEGED", "1"};

class SecurityToolTest : public SimMacFixture {
protected:
    // Both branches spell out the vector type because bare braces cannot be an operand of the
    // conditional operator.
    KeychainToolResult security(const std::vector<std::string>& args, bool privileged = false) {
        return runStandInTool("security", args,
                              privileged ? std::vector<std::pair<std::string, std::string>>{kPrivileged}
                                         : std::vector<std::pair<std::string, std::string>>{});
    }
    // Returns the full path, so a call can stand directly in an argument list.
    std::string file(const std::string& name, const pki::Bytes& bytes) {
        std::string path = (root() / name).string();
        pki::writeFile(path, bytes);
        return path;
    }
    // The certificate belongs to the shared key at keyIndex. It pairs with a private key into an
    // identity only if both use the same index, whatever the common name says.
    pki::TestCertificate leaf(const std::string& cn, int keyIndex = 0) {
        pki::CertificateOptions options;
        options.subject = {{"CN", cn}};
        return pki::makeCertificate(pki::TestKey::shared(keyIndex), options);
    }
};

TEST_F(SecurityToolTest, ImportsALegacyPkcs12AsAnIdentityLabelledWithItsFriendlyName) {
    const pki::TestKey& key = pki::TestKey::shared(0);
    std::string label = "Tornvale Vantrel - 5f2b - 0C5E";
    std::string p12 = file("enrolled.p12", pki::makePkcs12(key, leaf("alice"), "s3cret-Pass", label, true));
    std::string eapol = "/System/Library/SystemConfiguration/EAPOLController.bundle/Contents/Resources/eapolclient";
    // Each -T adds one trusted application, and -x makes the imported key non-extractable.
    KeychainToolResult r = security({"import", p12, "-k", Keychain::loginKeychainPath(), "-P", "s3cret-Pass", "-f",
                                     "pkcs12", "-T", eapol, "-T", "/Applications/Tornvale.app", "-T",
                                     "group://AirPort", "-x"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 identity imported.\n");

    auto identities = Keychain::login()->identities();
    ASSERT_EQ(identities.size(), 1u);
    // The key is reached through identities, so keep that vector for as long as stored is used.
    const KeychainKey& stored = *identities[0]->privateKey;
    // The certificate's common name is "alice", so this label can only have come from the friendly
    // name in the PKCS#12 file.
    EXPECT_EQ(stored.labelText(), label);
    EXPECT_FALSE(stored.attributes.extractable);
    EXPECT_TRUE(stored.attributes.sensitive);
    EXPECT_EQ(stored.keySizeInBits, 2048);
    using App = KeychainTrustedApplication;
    EXPECT_EQ(stored.access.trustedApplications,
              (std::vector<App>{{App::Kind::Path, eapol}, {App::Kind::Path, "/Applications/Tornvale.app"},
                                {App::Kind::Group, "AirPort"}}));

    // The pass phrase does not stay in the machine's call log.
    auto calls = toolCalls();
    ASSERT_FALSE(calls.empty());
    // The whole log entry is searched, so the pass phrase would be found in any field, not just
    // among the arguments.
    EXPECT_EQ(calls.back().dump().find("s3cret-Pass"), std::string::npos);
    // argv[0] is the tool's name, so the subcommand is at index 1.
    EXPECT_EQ(calls.back()["argv"][1], "import");
}

TEST_F(SecurityToolTest, ImportComplaintsGoToStandardErrorWithAFailingStatus) {
    std::string p12 = file("a.p12", pki::makePkcs12(pki::TestKey::shared(0), leaf("alice"), "right", "label", true));
    KeychainToolResult wrong = security({"import", p12, "-k", Keychain::loginKeychainPath(), "-P", "wrong", "-f", "pkcs12"});
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("MAC verification failed during PKCS12 import (wrong password?)"), std::string::npos);
    // A wrong pass phrase must leave no private key behind.
    EXPECT_TRUE(Keychain::login()->privateKeys().empty());

    EXPECT_NE(security({"import", (root() / "missing.p12").string(), "-f", "pkcs12"}).status, 0);
    EXPECT_NE(security({"import", file("junk.bin", {1, 2, 3})}).status, 0);
    // Status 2 marks a usage error, here an option the tool does not take, as opposed to an import
    // that failed.
    EXPECT_EQ(security({"import", p12, "-Q"}).status, 2);
    // Into the System keychain only with the administrator authorization.
    EXPECT_NE(security({"import", p12, "-k", "/Library/Keychains/System.keychain", "-P", "right"}).status, 0);
    // Only the privilege differs from the run before, so that refusal was not caused by the file
    // or the pass phrase.
    EXPECT_EQ(security({"import", p12, "-k", "/Library/Keychains/System.keychain", "-P", "right"}, true).status, 0);
}

TEST_F(SecurityToolTest, ImportsAPlainCertificateInPemOrDer) {
    pki::TestCertificate pem = leaf("PEM CA", 1), der = leaf("DER CA", 2);
    std::string pemText = pem.pem();
    // Without -f the tool has to tell PEM from DER by itself.
    KeychainToolResult r = security({"import", file("ca.pem", pki::Bytes(pemText.begin(), pemText.end())), "-k",
                                     Keychain::loginKeychainPath()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 certificate imported.\n");
    // No -k here, so the certificate goes to the login keychain.
    ASSERT_EQ(security({"import", file("ca.cer", der.der())}).status, 0);
    auto certs = Keychain::login()->certificates();
    ASSERT_EQ(certs.size(), 2u);
    // Certificates come back in the order they were added, so index 0 is the PEM one.
    EXPECT_EQ(certs[0]->sha1, pem.sha1UpperHex());
    EXPECT_EQ(certs[1]->subjectSummary, "DER CA");
}

TEST_F(SecurityToolTest, AddTrustedCertToTheSystemKeychainNeedsTheAdministrator) {
    pki::TestCertificate ca = leaf("Corp Root", 1);
    std::string path = file("root.cer", ca.der());
    // Kept in a variable so that the refused and the accepted run differ only in privilege. -d
    // asks for the admin trust domain, and each -p adds one policy.
    std::vector<std::string> args = {"add-trusted-cert", "-d", "-r", "trustRoot", "-p", "basic", "-p", "eap",
                                     "-p", "ssl", "-k", "/Library/Keychains/System.keychain", path};
    KeychainToolResult refused = security(args);
    EXPECT_NE(refused.status, 0);
    EXPECT_FALSE(refused.err.empty());
    // A refusal must come before the certificate is stored, or it would stay behind without trust
    // settings.
    EXPECT_TRUE(Keychain::system()->certificates().empty());

    ASSERT_EQ(security(args, true).status, 0);
    auto system = Keychain::system();
    ASSERT_EQ(system->certificates().size(), 1u);
    auto trust = system->trustSettings();
    ASSERT_EQ(trust.size(), 1u);
    // The trust settings refer to their certificate by its SHA-1 hash.
    EXPECT_EQ(trust[0].certificateSHA1, ca.sha1UpperHex());
    EXPECT_EQ(trust[0].domain, "admin");
    EXPECT_EQ(trust[0].result, "trustRoot");
    EXPECT_EQ(trust[0].policies, (std::vector<std::string>{"basic", "eap", "ssl"}));
    // Adding it again (a second run) is not a failure.
    EXPECT_EQ(security(args, true).status, 0);
    EXPECT_NE(security({"add-trusted-cert", "-r", "trustEverything", path}).status, 0);
}

TEST_F(SecurityToolTest, DeleteCertificateBySha1) {
    pki::TestCertificate ca = leaf("Corp Root", 1);
    ASSERT_EQ(Keychain::login()->addCertificate(ca.der()), KeychainStatus::success);
    // Forty hex digits are the length of a SHA-1 hash, so this one is well formed and fails only
    // because nothing matches it.
    KeychainToolResult missing = security({"delete-certificate", "-Z", std::string(40, 'A'), Keychain::loginKeychainPath()});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("Unable to delete certificate matching"), std::string::npos);
    ASSERT_EQ(security({"delete-certificate", "-Z", ca.sha1UpperHex(), Keychain::loginKeychainPath()}, true).status, 0);
    EXPECT_TRUE(Keychain::login()->certificates().empty());
}

TEST_F(SecurityToolTest, GenericPasswordsAddFindInBothOutputFormsAndGuardTheSystemKeychain) {
    std::vector<std::string> add = {"add-generic-password", "-a", "CORP-MAC$", "-s", "/Active Directory/CORP",
                                    "-D", "machine password", "-p", "m@chine 'pw'", "-T", "group://AirPort"};
    // The keychain is a positional argument and follows the options.
    add.push_back("/Library/Keychains/System.keychain");
    EXPECT_NE(security(add).status, 0) << "the System keychain needs the administrator";
    ASSERT_EQ(security(add, true).status, 0);
    EXPECT_EQ(security(add, true).status, 45);  // duplicate
    // Looking for the start of the password alone also finds a copy whose quotes were escaped.
    EXPECT_EQ(toolCalls().back().dump().find("m@chine"), std::string::npos);

    // -ws joins two options: -w prints only the secret, and -s takes the next argument as the
    // service.
    std::vector<std::string> findW = {"find-generic-password", "-ws", "/Active Directory/CORP",
                                      "/Library/Keychains/System.keychain"};
    EXPECT_EQ(security(findW, true).out, "m@chine 'pw'\n");
    KeychainToolResult asUser = security(findW);
    EXPECT_NE(asUser.status, 0);
    EXPECT_TRUE(asUser.out.empty());

    // -g lists the item's attributes as well and prints the password in double quotes on a line of
    // its own.
    KeychainToolResult g = security({"find-generic-password", "-gs", "/Active Directory/CORP",
                                     "/Library/Keychains/System.keychain"}, true);
    ASSERT_EQ(g.status, 0);
    EXPECT_NE(g.out.find("\"acct\"<blob>=\"CORP-MAC$\""), std::string::npos);
    EXPECT_NE(g.out.find("password: \"m@chine 'pw'\"\n"), std::string::npos);

    // Status 44 means that no item was found, which sets it apart from the 45 of a duplicate.
    EXPECT_EQ(security({"find-generic-password", "-ws", "nothing"}).status, 44);
    // Without a keychain argument the login keychain is written, and -U replaces the secret.
    ASSERT_EQ(security({"add-generic-password", "-a", "Cafe", "-s", "AirPort", "-p", "one"}).status, 0);
    // Without -U this second add would end as a duplicate, like the one above.
    ASSERT_EQ(security({"add-generic-password", "-a", "Cafe", "-s", "AirPort", "-p", "two", "-U"}).status, 0);
    EXPECT_EQ(security({"find-generic-password", "-a", "Cafe", "-ws", "AirPort"}).out, "two\n");
}

TEST_F(SecurityToolTest, SetIdentityPreferenceFindsTheIdentityByNameAndHash) {
    // This handle is kept for the whole test and is expected to show what the tool writes in the
    // meantime.
    auto login = Keychain::login();
    const pki::TestKey& key = pki::TestKey::shared(0);
    pki::TestCertificate cert = leaf("alice", 0);
    ASSERT_EQ(login->addPrivateKey(key.pkcs8Der(), {'k'}, {}, {}), KeychainStatus::success);
    ASSERT_EQ(login->addCertificate(cert.der()), KeychainStatus::success);
    // It shares the common name, so a lookup that ignored the missing key would have two
    // candidates for "alice".
    ASSERT_EQ(login->addCertificate(leaf("alice", 1).der()), KeychainStatus::success);  // no key: no identity

    // The accent, the quotes and the $(x) must arrive unchanged, which they would not if a shell
    // expanded the argument. The space after \xA9 also ends the hex escape.
    const std::string service = "com.apple.network.eap.user.identity.wlan.ssid.Caf\xC3\xA9 \"Guest\" $(x)";
    ASSERT_EQ(security({"set-identity-preference", "-c", "alice", "-s", service}).status, 0);
    EXPECT_EQ(login->identityPreference(service), cert.sha1UpperHex());

    // The name and the hash must both match: "alice" with a foreign hash fails, and with her own
    // hash succeeds below.
    EXPECT_NE(security({"set-identity-preference", "-c", "alice", "-s", "x", "-Z", std::string(40, 'B')}).status, 0);
    EXPECT_NE(security({"set-identity-preference", "-c", "bob", "-s", "x"}).status, 0);
    EXPECT_EQ(security({"set-identity-preference", "-c", "alice", "-s", "y", "-Z", cert.sha1UpperHex()}).status, 0);

    // -n removes the preference, after which the lookup comes back empty.
    ASSERT_EQ(security({"set-identity-preference", "-n", "-s", service}).status, 0);
    EXPECT_FALSE(login->identityPreference(service));
    EXPECT_EQ(security({"set-identity-preference", "-c", "alice"}).status, 2);  // -s is required
}

}  // namespace
