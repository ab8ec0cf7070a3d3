/*
 * Checks how a wired network profile is read from XML into a ZVAddLANAction, together with its
 * nested networks, single sign-on, proxy and EAP settings. Most tests go through readProfile,
 * which wraps a profile in an action, runs the reader and returns the profile stored there. The
 * nested objects hang off that profile, so each test asserts the pointers on its path before it
 * reads fields. The last test offers the profile to a Wi-Fi action and watches the host's end tags
 * instead.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAddLANAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/LANProfile/ZVCertificateLAN.h"
#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/LANProfile/ZVProxyConfigurationLAN.h"
#include "Model/LANProfile/ZVSSOLAN.h"
#include "Model/Parser/LANProfile/ZVLANProfileParser.h"
#include "ZVPayloadReaderHost.h"

namespace {

// The reader delivers its result through the action, which is why the action is created here and
// queried after the parse. The returned shared pointer keeps the profile alive once the action is
// gone.
std::shared_ptr<ZVLANProfile> readProfile(const std::string& profileXML) {
    auto action = std::make_shared<ZVAddLANAction>();
    ZVParsePayload<ZVLANProfileParser>("<action>" + profileXML + "</action>", "LANProfile", action);
    return action->lanProfile();
}

}  // namespace

TEST(ZVLANProfileParser, ReadsProfileAndNetworksInOrder) {
    auto profile = readProfile(
        "<LANProfile type=\"2\"><name>Wired</name><scope>system</scope><credentialsUUID>U</credentialsUUID>"
        "<hideDomain>true</hideDomain><hideRePassword>TRUE</hideRePassword>"
        "<bypassBalloonNotification>true</bypassBalloonNotification>"
        "<useSingleSignOn>true</useSingleSignOn><SSOType>1</SSOType><SSOMaxDelay>9</SSOMaxDelay>"
        "<LAN><name>en0</name><force8021x>TRUE</force8021x></LAN><LAN><name>en1</name></LAN>"
        "</LANProfile>");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->typeLAN(), 2u);
    EXPECT_EQ(profile->nameLAN(), "Wired");
    EXPECT_EQ(profile->scopeLAN(), "system");
    EXPECT_EQ(profile->credentialsUUIDLAN(), "U");
    EXPECT_TRUE(profile->hideDomainLAN());
    EXPECT_TRUE(profile->hidePasswordLAN());
    EXPECT_TRUE(profile->bypassBalloonNotificationLAN());
    // The sign-on elements stand directly under LANProfile in the XML, but their values are
    // gathered in a separate object.
    ASSERT_TRUE(profile->ssoLAN());
    EXPECT_TRUE(profile->ssoLAN()->useSingleSignOnLAN());
    EXPECT_EQ(profile->ssoLAN()->typeLAN(), 1);
    EXPECT_EQ(profile->ssoLAN()->maxDelayLAN(), 9);
    ASSERT_EQ(profile->lans().size(), 2u);
    EXPECT_EQ(profile->lans()[0]->name(), "en0");
    EXPECT_TRUE(profile->lans()[0]->force8021x());
    EXPECT_EQ(profile->lans()[1]->name(), "en1");
    // The second network has no force8021x element and reads false, so nothing carries over from
    // en0.
    EXPECT_FALSE(profile->lans()[1]->force8021x());
    // Without an EAP element there is no EAP object, in contrast to the proxy, which exists even
    // when the document has none.
    EXPECT_EQ(profile->eapLAN(), nullptr);
}

TEST(ZVLANProfileParser, WithoutTypeOrProxyHasTypeZeroAndAnEmptyProxy) {
    auto profile = readProfile("<LANProfile><LAN><name>en0</name></LAN></LANProfile>");
    // Both pointers are checked in one condition because the proxy is dereferenced right below.
    // The document names no proxy, yet an object with default values is expected.
    ASSERT_TRUE(profile && profile->proxyConfigurationLAN());
    EXPECT_EQ(profile->typeLAN(), 0u);
    const auto& proxy = *profile->proxyConfigurationLAN();
    EXPECT_FALSE(proxy.useProxyServerLAN());
    EXPECT_FALSE(proxy.useAutomaticConfigurationScriptLAN());
    EXPECT_EQ(proxy.proxyServerLAN(), std::nullopt);
    EXPECT_EQ(proxy.proxyPortLAN(), 0);
}

TEST(ZVLANProfileParser, ReadsProxySettings) {
    auto profile = readProfile(
        "<LANProfile><proxyConfiguration><automaticallyDetectSettings>true</automaticallyDetectSettings>"
        "<useAutomaticConfigurationScript>true</useAutomaticConfigurationScript><useProxyServer>true</useProxyServer>"
        "<proxyServer>p.example</proxyServer><proxyServerPort>3128x</proxyServerPort></proxyConfiguration>"
        "</LANProfile>");
    ASSERT_TRUE(profile && profile->proxyConfigurationLAN());
    const auto& proxy = *profile->proxyConfigurationLAN();
    EXPECT_TRUE(proxy.automaticallyDetectSettingsLAN());
    EXPECT_TRUE(proxy.useAutomaticConfigurationScriptLAN());
    EXPECT_TRUE(proxy.useProxyServerLAN());
    EXPECT_EQ(proxy.proxyServerLAN(), "p.example");
    // "3128x" gives 3128: the leading digits count and reading stops at the first other character.
    EXPECT_EQ(proxy.proxyPortLAN(), 3128);
    // The script switch is on but no script address was given, and the address stays unset instead
    // of becoming an empty string.
    EXPECT_EQ(proxy.automaticConfigurationScriptURLLAN(), std::nullopt);
}

TEST(ZVEAPParserLAN, ReadsFieldsButNotTheRegexTrio) {
    auto profile = readProfile(
        "<LANProfile><EAP><eapMethod>PEAP</eapMethod><eapPhase2>MSCHAPv2</eapPhase2>"
        "<anonymousIdentity>anon</anonymousIdentity><authorId>a</authorId><userDomain>d</userDomain>"
        "<serverNames>r.example;;</serverNames>"
        "<useRegex>true</useRegex><matchText>m</matchText><replaceText>r</replaceText>"
        "<enableServerValidation>true</enableServerValidation><cacheUserData>true</cacheUserData>"
        "<authMode>4</authMode>"
        "<certificate><alias>Root</alias><data>AQID</data><useFirefoxCertStore>true</useFirefoxCertStore></certificate>"
        "<certificate><alias>Second</alias></certificate>"
        "</EAP></LANProfile>");
    ASSERT_TRUE(profile && profile->eapLAN());
    const auto& eap = *profile->eapLAN();
    EXPECT_EQ(eap.methodLAN(), "PEAP");
    // The number is derived from the method name; 25 is the registered EAP type of PEAP.
    EXPECT_EQ(eap.eapMethodType(), 25);
    EXPECT_EQ(eap.phase2LAN(), "MSCHAPv2");
    EXPECT_EQ(eap.anonymousIdentityLAN(), "anon");
    EXPECT_EQ(eap.authorIdLAN(), "a");
    EXPECT_EQ(eap.userDomainLAN(), "d");
    // "r.example;;" is split at each semicolon and empty pieces are kept, so two separators give
    // three entries, the last two empty.
    EXPECT_EQ(eap.trustedServerNamesLAN(), (std::vector<std::string>{"r.example", "", ""}));
    // useRegex, matchText and replaceText are all present in the XML with values, yet the fields
    // keep their defaults. The elements after them are still read normally.
    EXPECT_FALSE(eap.useRegExLAN());
    EXPECT_EQ(eap.matchTextLAN(), std::nullopt);
    EXPECT_EQ(eap.replaceTextLAN(), std::nullopt);
    EXPECT_TRUE(eap.enableServerValidationLAN());
    EXPECT_TRUE(eap.cacheUserDataLAN());
    EXPECT_EQ(eap.authModeLAN(), 4);
    ASSERT_EQ(eap.certificates().size(), 2u);
    EXPECT_EQ(eap.certificates()[0]->alias(), "Root");
    EXPECT_TRUE(eap.certificates()[0]->useFirefoxCertStore());
    // The data element holds Base64: "AQID" decodes to the bytes 1, 2 and 3.
    EXPECT_EQ(eap.certificates()[0]->certificateData(), (std::vector<unsigned char>{1, 2, 3}));
    // Certificates are appended in document order, so a second one does not replace the first.
    EXPECT_EQ(eap.certificates()[1]->alias(), "Second");
}

TEST(ZVLANProfileParser, CertificateOutsideEAPIsIgnored) {
    auto profile = readProfile(
        "<LANProfile><name>W</name><certificate><alias>CA</alias></certificate>"
        "<EAP><eapMethod>tls</eapMethod></EAP></LANProfile>");
    ASSERT_TRUE(profile && profile->eapLAN());
    // The stray certificate comes before EAP and must not be attached to the EAP object created
    // later. The EAP element is there so that this list can be inspected.
    EXPECT_TRUE(profile->eapLAN()->certificates().empty());
    EXPECT_EQ(profile->nameLAN(), "W");
}

TEST(ZVLANProfileParser, ProfileUnderAWiFiActionIsSkipped) {
    auto wifi = std::make_shared<ZVAddWLANAction>();
    auto host = ZVParsePayload<ZVLANProfileParser>(
        "<action><LANProfile><LAN><name>en0</name></LAN></LANProfile><after/></action>", "LANProfile", wifi);
    // A Wi-Fi action cannot take a wired profile, so the reader has nowhere to store it. The tags
    // inside LANProfile must still be kept from the host, which sees only what follows.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}
