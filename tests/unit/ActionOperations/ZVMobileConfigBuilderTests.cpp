/*
 * Builds configuration profiles from small XML documents and compares each result as a whole with
 * expected JSON. The table-driven test sets the system version and the stored credentials first,
 * because both shape the output, then parses the document and hands it to the wireless or the
 * wired builder. The result is also checked against the public payload key descriptions and sent
 * through XML and back. Two further tests cover the identity payload and the SCEP profile. UUIDs
 * are replaced by numbered marks before comparing, so equal numbers mean that the same UUID has to
 * appear in both places.
 */
#include <gtest/gtest.h>

#include "ActionOperations/ZVMobileConfigBuilder.h"
#include "ActionOperations/ZVMobileConfigBuilderLAN.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "ProfilePayloadKeys.h"
#include "ProfileTestSupport.h"
#include "SimMacFixture.h"

using nlohmann::json;

namespace {

// One certificate authority the documents name ("Campus CA"), twice, and an unrelated one.
const std::string kCertificateActions =
    "<action type=\"8\"><certificate><alias>Campus CA</alias><data>AQID</data></certificate></action>"
    "<action type=\"8\"><certificate><alias>Other CA</alias><data>BAUG</data></certificate></action>"
    "<action type=\"8\"><certificate><alias>Campus CA</alias><data>BwgJ</data></certificate></action>";

// One row of the table. The document tested is the three certificate actions followed by the row's
// own text, so a row that names no authority also shows that certificates are not added unasked.
struct BuilderCase {
    // Also becomes the last part of the test's name, so it has to be unique in the table and
    // consist of letters, digits or underscores.
    const char* name;
    // The patch number is set to 0. The version decides about the password: the 10.9 rows expect
    // none in the profile, while the 10.8 and 10.14 rows with stored credentials do.
    int minor;                  // OS 10.x
    // Goes into the document as it stands, so it may also hold elements that precede the action,
    // as the wired rows do with their description element.
    const char* actions;        // the profile's action(s)
    // If false, nothing is stored and the document's reference leads nowhere. The wireless row
    // then expects a profile without user name and password, the wired row no profile at all.
    bool withCredentials;       // login "jdoe", password "s3cret" under UUID "C1"
    // The word "nil" is special: it means that the builder must return no profile. Other values
    // are parsed as JSON, so a typing error in one makes its row fail with a parse error.
    std::string expected;       // the profile as JSON, UUIDs numbered
    // Complete messages, including the payload's type and its index, as in "[0]". The match is
    // exact both ways: a departure that is listed but no longer occurs fails the row just as a new
    // one does.
    std::set<std::string> deviations;  // the system's own departures from the public key descriptions
};

// Combines the simulated Mac, which supplies the version and the credentials store, with access to
// the current row through GetParam().
class ZVMobileConfigBuilderTests : public SimMacFixture, public ::testing::WithParamInterface<BuilderCase> {};

// Picks the builder by what the document contains, so that a row need not say which kind it is.
std::optional<ZVPropertyList> build(const std::shared_ptr<ZVCloudConfig>& config) {
    // A wireless action is looked for first and wins if a document holds both kinds. The rows here
    // hold one or the other.
    if (auto wifi = actionOfType<ZVAddWLANAction>(config, 5))
        return ZVMobileConfigBuilder::mobileConfigForCloudConfig(config, wifi, nullptr);
    // Reached for documents without a type 5 action; the type 25 action is then looked up and
    // passed on.
    return ZVMobileConfigBuilderLAN::mobileConfigForCloudConfig(config, actionOfType<ZVAddLANAction>(config, 25), nullptr);
}

// Runs once per row. The steps build on each other: system state, document, profile, and then
// three separate checks of the same profile.
TEST_P(ZVMobileConfigBuilderTests, BuildsTheDocumentedProfile) {
    const BuilderCase& c = GetParam();
    // Has to come before build(), which gives different results on different versions for
    // otherwise equal documents, as the two plain wired rows show.
    setOSVersion(10, c.minor, 0);
    // "C1" is the identifier that the rows with credentials refer to; only with this entry can the
    // builder find the login and the password.
    if (c.withCredentials) storeCredentials("C1", "jdoe", "s3cret");
    // The certificate actions come first, but they count only through their alias. "Campus CA"
    // occurs twice among them, so one reference to it must yield two payloads, and "Other CA" must
    // stay out.
    auto config = profileDocument(kCertificateActions + c.actions);
    ASSERT_TRUE(config);
    std::optional<ZVPropertyList> profile = build(config);
    // Returns early because the checks below read from the profile, which does not exist in this
    // case.
    if (c.expected == "nil") {
        EXPECT_FALSE(profile);
        return;
    }
    // Fatal on purpose: going on would dereference an empty optional.
    ASSERT_TRUE(profile);
    // JSON objects compare without regard to the order of their keys, but arrays compare in order,
    // so the sequence of payloads, anchors and server names is part of the test. On a mismatch the
    // message shows the profile with its real UUIDs.
    EXPECT_EQ(withNumberedUUIDs(plistJson(*profile)), json::parse(c.expected)) << plistJson(*profile).dump(2);
    // Conforms to the public key descriptions, apart from exactly the departures listed.
    std::vector<std::string> problems = profilePayloadKeyProblems(*profile, {});
    // Turning the list into a set drops order and repeats, so a message that occurs twice needs to
    // be listed once. Most rows expect an empty set or the single wired "Interface" entry.
    EXPECT_EQ(std::set<std::string>(problems.begin(), problems.end()), c.deviations);
    // What is written is what was built.
    EXPECT_EQ(ZVPropertyList::fromData(profile->xmlData()), *profile);
}

// A piece of JSON without the enclosing brackets, to be placed at the start of a PayloadContent
// array. Its marks run from UUID1 to UUID4, which fits only if these payloads come first. Each
// payload has one UUID inside its identifier and another as its own; the latter, UUID2 and UUID4,
// are the ones the wireless payload must name as its anchors.
const char* kRootPayloads = R"(
  {"PayloadCertificateFileName": "", "PayloadContent": "<data 010203>",
   "PayloadDescription": "Provides device authentication (certificate or identity).",
   "PayloadDisplayName": "Campus CA", "PayloadIdentifier": "com.tornva2.<UUID1>.credential2",
   "PayloadOrganization": "Tornvale Test", "PayloadType": "com.apple.security.root",
   "PayloadUUID": "<UUID2>", "PayloadVersion": 1},
  {"PayloadCertificateFileName": "", "PayloadContent": "<data 070809>",
   "PayloadDescription": "Provides device authentication (certificate or identity).",
   "PayloadDisplayName": "Campus CA", "PayloadIdentifier": "com.tornva2.<UUID3>.credential2",
   "PayloadOrganization": "Tornvale Test", "PayloadType": "com.apple.security.root",
   "PayloadUUID": "<UUID4>", "PayloadVersion": 1})";

// Compare rows to see what decides a value. The method sets the accepted EAP type: TLS gives 13,
// ttls 21 and peap 25. Connection mode 1 turns AutoJoin off, while mode 0 or none leaves it on.
// Networks count from zero, so two of them give wifi0 and wifi1, and the last one names the
// profile. The peap and plain wired rows get the system scope together with the "System" setup
// mode; the wired TLS row gets neither. The function at the end turns a row's name into its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Documents, ZVMobileConfigBuilderTests,
    ::testing::Values(
        // EAP-TLS on a hidden network that joins automatically; the EAP block names the CA that
        // two add-certificate actions carry: both become root payloads and anchors, in order.
        BuilderCase{"TlsHiddenAutoJoin", 14,
                    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>"
                    "<SSID><name>Corp</name><nonBroadcast>true</nonBroadcast><connectionMode>0</connectionMode></SSID>"
                    "<EAP><eapMethod>TLS</eapMethod><serverNames>radius1.example;radius2.example</serverNames>"
                    "<certificate><alias>Campus CA</alias></certificate></EAP></WLANProfile></action>",
                    true,
                    (std::string(R"({"PayloadContent": [)") + kRootPayloads + R"(,
  {"AutoJoin": true, "EncryptionType": "WPA", "HIDDEN_NETWORK": true,
   "EAPClientConfiguration": {"AcceptEAPTypes": [13], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false,
     "PayloadCertificateAnchorUUID": ["<UUID2>", "<UUID4>"],
     "TLSTrustedServerNames": ["radius1.example", "radius2.example"],
     "UserName": "jdoe", "UserPassword": "s3cret"},
   "PayloadDescription": "Configures wireless connectivity settings.", "PayloadDisplayName": "Campus Corp",
   "PayloadIdentifier": "com.tornvale.wifi0", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.wifi.managed", "PayloadUUID": "<UUID5>", "PayloadVersion": 1, "SSID_STR": "Corp"}],
 "PayloadDescription": "The Campus WiFi profile", "PayloadDisplayName": "Tornvale Test Corp",
 "PayloadIdentifier": "com.tornvale.Corp", "PayloadOrganization": "Tornvale Test",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID6>", "PayloadVersion": 1})"),
                    {}},
        // PEAP with two networks on 10.9: no password in the profile; the second network names
        // the profile; the first joins only when asked to.
        BuilderCase{"PeapTwoNetworksOn109", 9,
                    "<action type=\"5\"><WLANProfile type=\"1\"><name>Campus WiFi</name><credentialsUUID>C1</credentialsUUID>"
                    "<SSID><name>Corp</name><connectionMode>1</connectionMode></SSID><SSID><name>Guest Net</name></SSID>"
                    "<EAP><eapMethod>peap</eapMethod><anonymousIdentity>anonymous@test</anonymousIdentity></EAP>"
                    "</WLANProfile></action>",
                    true, R"({"PayloadContent": [
  {"AutoJoin": false, "EncryptionType": "WPA", "HIDDEN_NETWORK": false,
   "EAPClientConfiguration": {"AcceptEAPTypes": [25], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false, "OuterIdentity": "anonymous@test",
     "UserName": "jdoe"},
   "PayloadDescription": "Configures wireless connectivity settings.", "PayloadDisplayName": "Campus Corp",
   "PayloadIdentifier": "com.tornvale.wifi0", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.wifi.managed", "PayloadUUID": "<UUID1>", "PayloadVersion": 1, "SSID_STR": "Corp"},
  {"AutoJoin": true, "EncryptionType": "WPA", "HIDDEN_NETWORK": false,
   "EAPClientConfiguration": {"AcceptEAPTypes": [25], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false, "OuterIdentity": "anonymous@test",
     "UserName": "jdoe"},
   "PayloadDescription": "Configures wireless connectivity settings.", "PayloadDisplayName": "Campus Guest Net",
   "PayloadIdentifier": "com.tornvale.wifi1", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.wifi.managed", "PayloadUUID": "<UUID2>", "PayloadVersion": 1, "SSID_STR": "Guest Net"}],
 "PayloadDescription": "The Campus WiFi profile", "PayloadDisplayName": "Tornvale Test Guest Net",
 "PayloadIdentifier": "com.tornvale.Guest Net", "PayloadOrganization": "Tornvale Test",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID3>", "PayloadVersion": 1})",
                    {}},
        // TTLS without a credentials entry on 10.10: no user name or password; the inner
        // authentication goes as the document writes it; an alias no action carries gives no
        // root payload.
        BuilderCase{"TtlsWithoutCredentials", 10,
                    "<action type=\"5\"><WLANProfile type=\"1\"><name>W</name><credentialsUUID>NONE</credentialsUUID>"
                    "<SSID><name>Corp</name></SSID><EAP><eapMethod>ttls</eapMethod><eapPhase2>mschapv2</eapPhase2>"
                    "<certificate><alias>Unknown CA</alias></certificate></EAP></WLANProfile></action>",
                    false, R"({"PayloadContent": [
  {"AutoJoin": true, "EncryptionType": "WPA", "HIDDEN_NETWORK": false,
   "EAPClientConfiguration": {"AcceptEAPTypes": [21], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false, "TTLSInnerAuthentication": "mschapv2"},
   "PayloadDescription": "Configures wireless connectivity settings.", "PayloadDisplayName": "Campus Corp",
   "PayloadIdentifier": "com.tornvale.wifi0", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.wifi.managed", "PayloadUUID": "<UUID1>", "PayloadVersion": 1, "SSID_STR": "Corp"}],
 "PayloadDescription": "The W profile", "PayloadDisplayName": "Tornvale Test Corp",
 "PayloadIdentifier": "com.tornvale.Corp", "PayloadOrganization": "Tornvale Test",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID2>", "PayloadVersion": 1})",
                    {"com.apple.wifi.managed[0].EAPClientConfiguration.TTLSInnerAuthentication: value mschapv2 "
                     "outside the described range"}},
        // Wired PEAP with a fixed proxy and the configuration's own display name: system scope.
        BuilderCase{"WiredPeapManualProxy", 14,
                    "<mobileconfigDescriptionMacOS>Wired settings</mobileconfigDescriptionMacOS>"
                    "<action type=\"25\"><LANProfile type=\"1\"><name>Campus LAN</name><credentialsUUID>C1</credentialsUUID>"
                    "<LAN><name>Office Port</name></LAN><EAP><eapMethod>peap</eapMethod></EAP>"
                    "<proxyConfiguration><useProxyServer>true</useProxyServer><proxyServer>proxy.test</proxyServer>"
                    "<proxyServerPort>3128</proxyServerPort></proxyConfiguration></LANProfile></action>",
                    true, R"({"PayloadContent": [
  {"AutoJoin": true, "EncryptionType": "WPA", "HIDDEN_NETWORK": false, "Interface": "FirstActiveEthernet",
   "EAPClientConfiguration": {"AcceptEAPTypes": [25], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false, "UserName": "jdoe", "UserPassword": "s3cret"},
   "PayloadDescription": "Wired 802.1x Profile for wired networks", "PayloadDisplayName": "Campus Office Port",
   "PayloadIdentifier": "com.tornvale.ethernet0", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.firstactiveethernet.managed", "PayloadUUID": "<UUID1>", "PayloadVersion": 1,
   "ProxyType": "Manual", "ProxyServer": "proxy.test", "ProxyServerPort": 3128, "SetupModes": ["System"]}],
 "PayloadDescription": "The Campus LAN profile", "PayloadDisplayName": "Wired settings",
 "PayloadIdentifier": "com.tornvale.Office Port", "PayloadOrganization": "Tornvale Test", "PayloadScope": "System",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID2>", "PayloadVersion": 1})",
                    {"com.apple.firstactiveethernet.managed[0].Interface: unknown key"}},
        // Wired TLS (in capitals): no system scope or setup modes; an automatic proxy wins over
        // a fixed one, and without a script address there is none to write.
        BuilderCase{"WiredTlsAutomaticProxy", 14,
                    "<mobileconfigDescriptionMacOS>Wired settings</mobileconfigDescriptionMacOS>"
                    "<action type=\"25\"><LANProfile type=\"1\"><name>L</name><credentialsUUID>C1</credentialsUUID>"
                    "<LAN><name>eth</name></LAN><EAP><eapMethod>TLS</eapMethod></EAP><proxyConfiguration>"
                    "<useAutomaticConfigurationScript>true</useAutomaticConfigurationScript><useProxyServer>true"
                    "</useProxyServer><proxyServer>p</proxyServer></proxyConfiguration></LANProfile></action>",
                    true, R"({"PayloadContent": [
  {"AutoJoin": true, "EncryptionType": "WPA", "HIDDEN_NETWORK": false, "Interface": "FirstActiveEthernet",
   "EAPClientConfiguration": {"AcceptEAPTypes": [13], "EAPFASTProvisionPAC": false,
     "EAPFASTProvisionPACAnonymously": false, "EAPFASTUsePAC": false, "UserName": "jdoe", "UserPassword": "s3cret"},
   "PayloadDescription": "Wired 802.1x Profile for wired networks", "PayloadDisplayName": "Campus eth",
   "PayloadIdentifier": "com.tornvale.ethernet0", "PayloadOrganization": "Tornvale Test",
   "PayloadType": "com.apple.firstactiveethernet.managed", "PayloadUUID": "<UUID1>", "PayloadVersion": 1,
   "ProxyType": "Auto"}],
 "PayloadDescription": "The L profile", "PayloadDisplayName": "Wired settings",
 "PayloadIdentifier": "com.tornvale.eth", "PayloadOrganization": "Tornvale Test",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID2>", "PayloadVersion": 1})",
                    {"com.apple.firstactiveethernet.managed[0].Interface: unknown key"}},
        // A plain wired network (type 0) carries the password itself, except on 10.9.
        BuilderCase{"WiredPlainOn108", 8,
                    "<mobileconfigDescriptionMacOS>Wired settings</mobileconfigDescriptionMacOS>"
                    "<action type=\"25\"><LANProfile><name>L</name><credentialsUUID>C1</credentialsUUID>"
                    "<LAN><name>eth</name></LAN></LANProfile></action>",
                    true, R"({"PayloadContent": [
  {"AutoJoin": true, "EncryptionType": "Any", "HIDDEN_NETWORK": false, "Interface": "FirstActiveEthernet",
   "Password": "s3cret", "PayloadDescription": "Wired 802.1x Profile for wired networks",
   "PayloadDisplayName": "Campus eth", "PayloadIdentifier": "com.tornvale.ethernet0",
   "PayloadOrganization": "Tornvale Test", "PayloadType": "com.apple.firstactiveethernet.managed",
   "PayloadUUID": "<UUID1>", "PayloadVersion": 1, "SetupModes": ["System"]}],
 "PayloadDescription": "The L profile", "PayloadDisplayName": "Wired settings",
 "PayloadIdentifier": "com.tornvale.eth", "PayloadOrganization": "Tornvale Test", "PayloadScope": "System",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID2>", "PayloadVersion": 1})",
                    {"com.apple.firstactiveethernet.managed[0].Interface: unknown key"}},
        BuilderCase{"WiredPlainOn109", 9,
                    "<mobileconfigDescriptionMacOS>Wired settings</mobileconfigDescriptionMacOS>"
                    "<action type=\"25\"><LANProfile><name>L</name><credentialsUUID>C1</credentialsUUID>"
                    "<LAN><name>eth</name></LAN></LANProfile></action>",
                    true, R"({"PayloadContent": [
  {"AutoJoin": true, "EncryptionType": "Any", "HIDDEN_NETWORK": false, "Interface": "FirstActiveEthernet",
   "PayloadDescription": "Wired 802.1x Profile for wired networks",
   "PayloadDisplayName": "Campus eth", "PayloadIdentifier": "com.tornvale.ethernet0",
   "PayloadOrganization": "Tornvale Test", "PayloadType": "com.apple.firstactiveethernet.managed",
   "PayloadUUID": "<UUID1>", "PayloadVersion": 1, "SetupModes": ["System"]}],
 "PayloadDescription": "The L profile", "PayloadDisplayName": "Wired settings",
 "PayloadIdentifier": "com.tornvale.eth", "PayloadOrganization": "Tornvale Test", "PayloadScope": "System",
 "PayloadRemovalDisallowed": false, "PayloadType": "Configuration", "PayloadUUID": "<UUID2>", "PayloadVersion": 1})",
                    {"com.apple.firstactiveethernet.managed[0].Interface: unknown key"}},
        // The wired profile needs its credentials entry; without one nothing is built.
        BuilderCase{"WiredWithoutCredentials", 14,
                    "<mobileconfigDescriptionMacOS>Wired settings</mobileconfigDescriptionMacOS>"
                    "<action type=\"25\"><LANProfile type=\"1\"><name>L</name><credentialsUUID>C1</credentialsUUID>"
                    "<LAN><name>eth</name></LAN></LANProfile></action>",
                    false, "nil", {}}),
    [](const ::testing::TestParamInfo<BuilderCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Has no parameter, so its tests are written with TEST_F and run once, apart from the table above.
class ZVMobileConfigBuilderPayloadTests : public SimMacFixture {};

// Checks a single payload, not a whole profile: the caller still has to place it in one.
TEST_F(ZVMobileConfigBuilderPayloadTests, IdentityPayloadAroundPkcs12Bytes) {
    // No actions are needed, because the payload takes only general values such as the
    // organization from the configuration.
    auto config = profileDocument("");
    // Two bytes are far too few for a real PKCS#12 container. The builder therefore has to wrap
    // what it is given without parsing it, and they come out unchanged as "<data 3082>".
    ZVPropertyList payload = ZVMobileConfigBuilder::payloadForPKCS12CertData({0x30, 0x82}, "pw", config);
    json j = withNumberedUUIDs(plistJson(payload));
    // The certificate name and the display name are both the fixed "enrolledCert.p12", which is
    // not among the arguments. The password is written into the payload in readable form, and the
    // only UUID is the payload's own.
    EXPECT_EQ(j, json::parse(R"({"Password": "pw", "PayloadCertificateName": "enrolledCert.p12",
        "PayloadContent": "<data 3082>",
        "PayloadDescription": "Provides device authentication (certificate or identity).",
        "PayloadDisplayName": "enrolledCert.p12", "PayloadIdentifier": "com.tornvale.test.tornvale.example.credential",
        "PayloadOrganization": "Tornvale Test", "PayloadType": "com.apple.security.pkcs12",
        "PayloadUUID": "<UUID1>", "PayloadVersion": 1})"));
}

// Follows one credentials entry into a SCEP profile: the login becomes the subject's common name,
// the stored password the challenge, and the enrollment element supplies address, authority and
// key size.
TEST_F(ZVMobileConfigBuilderPayloadTests, ScepProfileFromTheFirstCredentialsEntry) {
    // The patch number matters here, unlike in the table, because the full version text "macOS
    // Mojave 10.14.6" appears in the alternative name.
    setOSVersion(10, 14, 6);
    // The identifier has to equal the UUID element in the document below, since that is the link
    // between the action and the stored login.
    storeCredentials("U1", "jdoe", "challenge");
    auto config = profileDocument(
        "<action type=\"23\"><credentials><UUID>U1</UUID><TLSEnrollment><URL>https://scep.test/</URL>"
        "<CAIdentity>CampusCA</CAIdentity><keySize>2048</keySize></TLSEnrollment></credentials></action>");
    // Type 23 is the credentials action. It is passed in beside the configuration, which supplies
    // the organization and the naming parts.
    auto profile = ZVMobileConfigBuilder::mobileConfigForSCEPEnrollmentWithConfig(
        config, actionOfType<ZVCredentialsAction>(config, 23));
    // Stops here if nothing was built, because the next line dereferences the result.
    ASSERT_TRUE(profile);
    json j = withNumberedUUIDs(plistJson(*profile));
    // UUID1 stands both in the inner payload's identifier and in the outer PayloadUUID, so the two
    // have to share one value, while UUID2 and UUID3 differ from it. The key size must be the
    // number 2048 although the document holds it as text. Retries, delay, key type and key usage
    // have no counterpart in the document and come from the builder. The subject is nested three
    // deep: a list of groups, each a list of name and value pairs.
    EXPECT_EQ(j, json::parse(R"({"PayloadContent": [{"PayloadContent": {"Key Type": "RSA", "Key Usage": 0,
          "Challenge": "challenge", "Keysize": 2048, "Name": "CampusCA", "Retries": 3, "RetryDelay": 10,
          "Subject": [[["CN", "jdoe"]]], "SubjectAltName": {"rfc822Name": "macOS Mojave 10.14.6"},
          "URL": "https://scep.test/"},
        "PayloadDescription": "Configures SCEP.", "PayloadDisplayName": "Tornvale Test SCEP configuration",
        "PayloadIdentifier": "test.tornvale.example.<UUID1>.scep2", "PayloadOrganization": "Tornvale Test",
        "PayloadType": "com.apple.security.scep", "PayloadUUID": "<UUID2>", "PayloadVersion": 1}],
      "PayloadDescription": "Tornvale Test_SCEP", "PayloadDisplayName": "Tornvale Test MobileConfig",
      "PayloadIdentifier": "Tornvale Test.<UUID3>", "PayloadOrganization": "Tornvale Test",
      "PayloadRemovalDisallowed": false, "PayloadType": "Configuration",
      "PayloadUUID": "test.tornvale.example.<UUID1>", "PayloadVersion": 1})"));
}

}  // namespace
