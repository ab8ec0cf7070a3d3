/*
 * Feeds small XML strings to the wireless profile parser and to the readers it hands over to for
 * EAP, certificates and proxy settings, then checks the model objects they fill. Two helpers wrap
 * a fragment in an action element, parse it against a wireless action and return the profile or
 * its EAP part. Tests about the hand-over itself call the parser directly and look at the end tags
 * the host received, since these show who consumed an element. The last test parses a whole
 * document, so that a profile and a proxy action with the same inner element meet in one run.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAddLANAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/Parser/WLANProfile/ZVWLANProfileParser.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVSSO.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "ModelTestSupport.h"
#include "ZVPayloadReaderHost.h"

namespace {

// The parser delivers its result by storing it on the action, so the action is made here, kept
// through the parse and asked afterwards. The result is null when nothing was stored, and callers
// assert it before use.
std::shared_ptr<ZVWLANProfile> readProfile(const std::string& profileXML) {
    auto action = std::make_shared<ZVAddWLANAction>();
    ZVParsePayload<ZVWLANProfileParser>("<action>" + profileXML + "</action>", "WLANProfile", action);
    return action->wlanProfile();
}

// Hands a missing profile on as a null EAP, so that one assertion in the caller covers both a lost
// profile and a lost EAP element.
std::shared_ptr<ZVEAP> readEAP(const std::string& eapChildren) {
    auto profile = readProfile("<WLANProfile><EAP>" + eapChildren + "</EAP></WLANProfile>");
    return profile ? profile->eap() : nullptr;
}

}  // namespace

TEST(ZVWLANProfileParser, ReadsProfileFieldsAndNetworksInOrder) {
    // Flags are read without regard to case or surrounding blanks: TRUE and " True " both give
    // true, while false and no give false. A number is taken from its leading digits, so 15s
    // becomes a delay of 15, and a minus sign is kept.
    auto profile = readProfile(
        "<WLANProfile type=\"1\">"
        "<name>Corp</name><scope>user</scope><credentialsUUID>C-1</credentialsUUID>"
        "<hideDomain>true</hideDomain><hideRePassword>TRUE</hideRePassword><hidePassword>false</hidePassword>"
        "<bypassBalloonNotification>no</bypassBalloonNotification>"
        "<useSingleSignOn> True </useSingleSignOn><SSOType>2</SSOType><SSOMaxDelay>15s</SSOMaxDelay>"
        "<SSID><name>first</name><priority>7</priority><nonBroadcast>true</nonBroadcast>"
        "<connectionType>1</connectionType><connectionMode>0</connectionMode>"
        "<securityType>1</securityType><encryptionType>3</encryptionType></SSID>"
        "<SSID><name>second</name><priority>-2</priority></SSID>"
        "</WLANProfile>");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->type(), 1u);
    EXPECT_EQ(profile->name(), "Corp");
    EXPECT_EQ(profile->scope(), "user");
    EXPECT_EQ(profile->credentialsUUID(), "C-1");
    EXPECT_TRUE(profile->hideDomain());
    // The two elements carry opposite values, TRUE and false in that order, so a true result can
    // only come from the first one.
    EXPECT_TRUE(profile->hidePassword()) << "hideRePassword fills hidePassword; hidePassword is ignored";
    EXPECT_FALSE(profile->bypassBalloonNotification());
    ASSERT_TRUE(profile->sso());
    EXPECT_TRUE(profile->sso()->useSingleSignOn());
    EXPECT_EQ(profile->sso()->type(), 2);
    EXPECT_EQ(profile->sso()->maxDelay(), 15);
    // Without an EAP element the pointer stays null. This differs from the proxy and SSO parts,
    // which exist with default values even when their elements are absent.
    EXPECT_EQ(profile->eap(), nullptr);

    // The count is asserted before the elements are indexed, because ssids() must hold both
    // networks for the accesses below to be valid.
    ASSERT_EQ(profile->ssids().size(), 2u);
    const auto& first = *profile->ssids()[0];
    EXPECT_EQ(first.name(), "first");
    EXPECT_EQ(first.priority(), 7);
    EXPECT_TRUE(first.nonBroadcast());
    EXPECT_EQ(first.connectionType(), 1);
    EXPECT_EQ(first.connectionMode(), 0);
    EXPECT_EQ(first.securityType(), 1);
    EXPECT_EQ(first.encryptionType(), 3);
    EXPECT_EQ(profile->ssids()[1]->name(), "second");
    EXPECT_EQ(profile->ssids()[1]->priority(), -2);
    // The second network has no nonBroadcast element although the first one set it to true, so a
    // value carried over between networks would show here.
    EXPECT_FALSE(profile->ssids()[1]->nonBroadcast());
}

// A caller may dereference the proxy and SSO parts of a parsed profile even if the document names
// neither. Absent flags read as false and absent numbers as 0, while an absent server name stays
// nullopt.
TEST(ZVWLANProfileParser, ProfileWithoutOptionalPartsHasEmptyProxyAndSSO) {
    auto profile = readProfile("<WLANProfile><SSID><name>n</name></SSID></WLANProfile>");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->type(), 0u);
    ASSERT_TRUE(profile->proxyConfiguration());
    const auto& proxy = *profile->proxyConfiguration();
    EXPECT_FALSE(proxy.automaticallyDetectSettings());
    EXPECT_FALSE(proxy.useAutomaticConfigurationScript());
    EXPECT_FALSE(proxy.useProxyServer());
    EXPECT_EQ(proxy.proxyServer(), std::nullopt);
    EXPECT_EQ(proxy.proxyPort(), 0);
    ASSERT_TRUE(profile->sso());
    EXPECT_FALSE(profile->sso()->useSingleSignOn());
}

TEST(ZVWLANProfileParser, ProfileUnderAnotherActionKindIsSkippedWithItsContent) {
    // The wired action is of another kind than the one the profile belongs to, so the parser has
    // to pass over the element and everything below it.
    auto wired = std::make_shared<ZVAddLANAction>();
    auto host = ZVParsePayload<ZVWLANProfileParser>(
        "<action><WLANProfile><name>x</name><SSID><name>s</name></SSID></WLANProfile><after/></action>",
        "WLANProfile", wired);
    // The host never saw the profile's inner end tags, and reading went on after it.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}

// A certificate counts only as a child of EAP. The stray one stands before the EAP element, so the
// test also shows that passing over it does not keep the following sibling from being read.
TEST(ZVWLANProfileParser, CertificateDirectlyInsideProfileIsNotRead) {
    auto profile = readProfile(
        "<WLANProfile><certificate><alias>CA</alias><data>AAAA</data></certificate>"
        "<EAP><eapMethod>tls</eapMethod></EAP></WLANProfile>");
    ASSERT_TRUE(profile && profile->eap());
    EXPECT_TRUE(profile->eap()->certificates().empty());
}

TEST(ZVWLANProfileParser, ControlReturnsToTheOwnerAfterEachSubReader) {
    auto action = std::make_shared<ZVAddWLANAction>();
    // Three sub-readers run one after the other, and the profile's own name comes last. It can be
    // stored only if each of them gave control back to the profile reader at its end tag.
    auto host = ZVParsePayload<ZVWLANProfileParser>(
        "<action><WLANProfile><SSID><name>a</name></SSID><EAP><certificate><alias>x</alias></certificate>"
        "</EAP><proxyConfiguration><proxyServer>p</proxyServer></proxyConfiguration><name>N</name>"
        "</WLANProfile><failAction>1</failAction></action>",
        "WLANProfile", action);
    // The host sees neither the end tags of the sub-elements nor that of the profile, only those
    // of the elements outside it.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"failAction", "action"}));
    ASSERT_TRUE(action->wlanProfile());
    // The SSID has a name element too, with the value a. Finding N here shows that the network's
    // name did not end up on the profile.
    EXPECT_EQ(action->wlanProfile()->name(), "N");
}

TEST(ZVEAPParser, ReadsFieldsAndCertificatesInOrder) {
    // The flags come as true, TRUE and 1 to show which spellings count, and the last certificate
    // element is empty to show what an element without children leaves behind.
    auto eap = readEAP(
        "<eapMethod>TTLS</eapMethod><eapPhase2>MSCHAPv2</eapPhase2><authorId>a</authorId>"
        "<userDomain>d</userDomain><anonymousIdentity>anon</anonymousIdentity>"
        "<useRegex>true</useRegex><matchText>m</matchText><replaceText>r</replaceText>"
        "<enableServerValidation>true</enableServerValidation><enableFastReconnect>TRUE</enableFastReconnect>"
        "<allowNewConnections>true</allowNewConnections><innerEapOptional>true</innerEapOptional>"
        "<enableQuarantineChecks>true</enableQuarantineChecks><requireCryptoBinding>true</requireCryptoBinding>"
        "<cacheUserData>1</cacheUserData><authMode>3</authMode>"
        "<certificate><alias>Root</alias><fingerPrint>AB:CD</fingerPrint><data>AQID</data>"
        "<useSystemStore>true</useSystemStore><useFirefoxCertStore>TRUE</useFirefoxCertStore>"
        "<useDpiSSL>false</useDpiSSL></certificate>"
        "<certificate/>");
    ASSERT_TRUE(eap);
    EXPECT_EQ(eap->method(), "TTLS");
    EXPECT_EQ(eap->phase2(), "MSCHAPv2");
    EXPECT_EQ(eap->authorId(), "a");
    EXPECT_EQ(eap->userDomain(), "d");
    EXPECT_EQ(eap->anonymousIdentity(), "anon");
    EXPECT_TRUE(eap->useRegEx());
    EXPECT_EQ(eap->matchText(), "m");
    EXPECT_EQ(eap->replaceText(), "r");
    EXPECT_TRUE(eap->enableServerValidation());
    EXPECT_TRUE(eap->enableFastReconnect());
    EXPECT_TRUE(eap->allowNewConnections());
    EXPECT_TRUE(eap->innerEAPOptional());
    EXPECT_TRUE(eap->enableQuarantineChecks());
    EXPECT_TRUE(eap->requireCryptoBinding());
    EXPECT_FALSE(eap->cacheUserData()) << "only the text true reads YES";
    EXPECT_EQ(eap->authMode(), 3);

    ASSERT_EQ(eap->certificates().size(), 2u);
    const auto& root = *eap->certificates()[0];
    EXPECT_EQ(root.alias(), "Root");
    EXPECT_EQ(root.fingerPrint(), "AB:CD");
    EXPECT_EQ(root.data(), "AQID");
    EXPECT_TRUE(root.useSystemStore());
    EXPECT_TRUE(root.useFirefoxCertStore());
    EXPECT_FALSE(root.useDpiSSL());
    // An empty certificate element still adds an object, so the list has as many entries as the
    // document has elements. Its texts are nullopt and its flags false, which users of the list
    // must expect.
    const auto& empty = *eap->certificates()[1];
    EXPECT_EQ(empty.alias(), std::nullopt);
    EXPECT_EQ(empty.data(), std::nullopt);
    EXPECT_FALSE(empty.useSystemStore());
}

// Names are cut at each semicolon and otherwise left as they are. Blanks stay part of a name, and
// a separator at the start or end yields an empty piece, so "a;" gives two names.
TEST(ZVEAPParser, ServerNamesAreSplitAtSemicolonsKeepingEmptyPieces) {
    struct Case {
        std::string elements;
        std::vector<std::string> names;
    };
    // An element without text adds no name at all, rather than one empty name. A second
    // serverNames element appends to the list, so "a" followed by "b;c" ends as three names.
    const Case cases[] = {
        {"<serverNames>a.example;b.example</serverNames>", {"a.example", "b.example"}},
        {"<serverNames>a;;b</serverNames>", {"a", "", "b"}},
        {"<serverNames>a;</serverNames>", {"a", ""}},
        {"<serverNames>;a</serverNames>", {"", "a"}},
        {"<serverNames> a ; b</serverNames>", {" a ", " b"}},
        {"<serverNames></serverNames>", {}},
        {"<serverNames>a</serverNames><serverNames>b;c</serverNames>", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        // Since names accumulate within one EAP object, each case parses a document of its own.
        auto eap = readEAP(c.elements);
        ASSERT_TRUE(eap) << c.elements;
        EXPECT_EQ(eap->trustedServerNames(), c.names) << c.elements;
    }
}

// The method text is lowered before the lookup but not trimmed: Tls is found as 13, while the same
// word with a leading blank is not found.
TEST(ZVEAPParser, MethodTypeIsLookedUpInLowerCase) {
    struct Case {
        const char* elements;
        // The numbers are the registered EAP method types. An unknown method and a missing element
        // both give nullopt, so a caller cannot tell the two apart from this value.
        std::optional<int> type;
    };
    const Case cases[] = {
        {"<eapMethod>TTLS</eapMethod>", 21}, {"<eapMethod>PEAP</eapMethod>", 25},
        {"<eapMethod>Tls</eapMethod>", 13},  {"<eapMethod>md5</eapMethod>", std::nullopt},
        {"<eapMethod> tls</eapMethod>", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto eap = readEAP(c.elements);
        ASSERT_TRUE(eap) << c.elements;
        EXPECT_EQ(eap->eapMethodType(), c.type) << c.elements;
    }
}

// The profile starts with an empty proxy configuration, and the one read from the document takes
// its place with all its values.
TEST(ZVProxyConfigurationParser, ProxyInsideProfileReplacesTheEmptyOne) {
    struct Case {
        const char* port;
        int64_t expected;
    };
    // The port is read like the other numbers: leading blanks are skipped, a sign is kept and
    // reading stops at the first other character. So "8080abc" gives 8080, and text without digits
    // gives 0.
    const Case cases[] = {{"8080", 8080}, {"8080abc", 8080}, {"abc", 0}, {" -1", -1}};
    for (const auto& c : cases) {
        auto profile = readProfile(std::string("<WLANProfile><proxyConfiguration>"
                                               "<automaticallyDetectSettings>true</automaticallyDetectSettings>"
                                               "<useAutomaticConfigurationScript>TRUE</useAutomaticConfigurationScript>"
                                               "<useProxyServer>true</useProxyServer>"
                                               "<proxyServer>proxy.example</proxyServer><proxyServerPort>") +
                                   c.port + "</proxyServerPort></proxyConfiguration></WLANProfile>");
        ASSERT_TRUE(profile && profile->proxyConfiguration());
        const auto& proxy = *profile->proxyConfiguration();
        EXPECT_TRUE(proxy.automaticallyDetectSettings());
        EXPECT_TRUE(proxy.useAutomaticConfigurationScript());
        EXPECT_TRUE(proxy.useProxyServer());
        EXPECT_EQ(proxy.proxyServer(), "proxy.example");
        EXPECT_EQ(proxy.proxyPort(), c.expected) << c.port;
        // An element that is absent inside a present proxy configuration stays nullopt and does
        // not become an empty text.
        EXPECT_EQ(proxy.automaticConfigurationScriptURL(), std::nullopt);
    }
}

TEST(ZVProxyConfigurationParser, InADocumentProfileAndProxyActionEachKeepTheirOwn) {
    // Both actions use the element name proxyConfiguration, so the reader has to store the result
    // on the owner it was started for. The proxy action stands first, which would let its values
    // leak into the later profile.
    auto configuration = parseConfiguration(
        "<action type=\"13\"><proxyConfiguration><proxyServer>action.example</proxyServer>"
        "<proxyServerPort>80</proxyServerPort></proxyConfiguration></action>"
        "<action type=\"5\"><WLANProfile><proxyConfiguration><proxyServer>profile.example</proxyServer>"
        "</proxyConfiguration></WLANProfile></action>");
    ASSERT_TRUE(configuration);
    ASSERT_EQ(configuration->actions().size(), 2u);
    // The casts give null if the type number led to another action class. The assertions below
    // test the pointers before anything is read through them.
    auto proxyAction = std::dynamic_pointer_cast<ZVProxyConfigurationAction>(configuration->actions()[0]);
    auto wifi = std::dynamic_pointer_cast<ZVAddWLANAction>(configuration->actions()[1]);
    ASSERT_TRUE(proxyAction && proxyAction->proxyConfiguration());
    ASSERT_TRUE(wifi && wifi->wlanProfile() && wifi->wlanProfile()->proxyConfiguration());
    EXPECT_EQ(proxyAction->proxyConfiguration()->proxyServer(), "action.example");
    EXPECT_EQ(proxyAction->proxyConfiguration()->proxyPort(), 80);
    EXPECT_EQ(wifi->wlanProfile()->proxyConfiguration()->proxyServer(), "profile.example");
    // This compares the pointers, not the contents: the two owners must not share one
    // configuration object.
    EXPECT_NE(proxyAction->proxyConfiguration(), wifi->wlanProfile()->proxyConfiguration());
}
