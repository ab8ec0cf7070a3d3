#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Model/Actions/ZVAction.h"
#include "Model/DeviceMatch/ZVDeviceMatch.h"
#include "Model/DeviceMatch/ZVDeviceMatchAttribute.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "ZVLanguageResourceTestSupport.h"

namespace {

// A device match that holds only on the given OS version ("10.9").
std::shared_ptr<ZVDeviceMatch> onlyOn(const std::string& version) {
    auto attribute = std::make_shared<ZVDeviceMatchAttribute>();
    attribute->setAttr(ZVDeviceMatchAttribute::attributeWithString(std::string("buildVersion")));
    attribute->setMatchOperator(ZVDeviceMatchAttribute::operatorWithString(std::string("EQ")));
    attribute->setValue(version);
    auto match = std::make_shared<ZVDeviceMatch>();
    match->addAttribute(attribute);
    return match;
}

}  // namespace

class ZVLanguageResourceManagerTests : public ZVTextsFixture {
protected:
    ZVLanguageResourceManager manager;
};

TEST_F(ZVLanguageResourceManagerTests, WithoutDocumentTextsTheBuiltInTablesAnswer) {
    EXPECT_EQ(manager.textForID("IDS_NEXT"), "Next");
    // Found only in the "Error" table of the language folder.
    EXPECT_EQ(manager.textForID("IDS_MESSAGE_USER_CONFIGURATION_FAILED"), "Setup failed.");
    EXPECT_EQ(logLines().size(), 0u);

    // No built-in text at all: nothing, and one warning naming the text id.
    EXPECT_EQ(manager.textForID("IDS_URL_CONNECT_SUCCESS"), std::nullopt);
    EXPECT_EQ(warningsContaining("Value for ID 1 is NOT A STRING. STRING IS EXPECTED"), 1);
    // A resource ID the document cannot name: the warning carries the null marker.
    EXPECT_EQ(manager.textForID("IDS_MESSAGE_USER_TLS_CONNECTION_FAILED"), std::nullopt);
    EXPECT_EQ(warningsContaining("Value for ID (null) is NOT A STRING. STRING IS EXPECTED"), 1);
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(ZVLanguageResourceManagerTests, BuiltInTextsFollowTheUsersLanguageThenEnglish) {
    struct Case {
        std::vector<std::string> languages;
        const char* resourceID;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"de-CH"}, "IDS_NEXT", "Weiter"},  // region cut to its language
        {{"de"}, "IDS_CANCEL", "Cancel"},   // missing in German: English
        {{"de"}, "IDS_DONE", "Done"},       // empty in German: English, not the German "Error" table
        {{"de"}, "IDS_MESSAGE_USER_CONFIGURATION_FAILED", "Einrichtung fehlgeschlagen."},
        {{"fr-FR"}, "IDS_NEXT", "Next"},    // no French folder
        {{}, "IDS_NEXT", "Next"},           // no preference known
        {{"en"}, "IDS_NEXT", "Next"},       // the default table wins over the "Error" table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resourceID);
        setLanguages(c.languages);
        EXPECT_EQ(manager.textForID(c.resourceID), c.expected);
    }
}

TEST_F(ZVLanguageResourceManagerTests, SwitchesAndTheWrongKindOfValue) {
    // "TRUE" in the built-in table is a switch.
    EXPECT_TRUE(manager.boolForID("IDS_BOOL_HIDE_SHOW_PASSWORD"));
    EXPECT_EQ(manager.textForID("IDS_BOOL_HIDE_SHOW_PASSWORD"), std::nullopt);
    EXPECT_EQ(warningsContaining("Value for ID 26 is NOT A STRING"), 1);
    // "yes" is a text, not a switch.
    EXPECT_FALSE(manager.boolForID("IDS_SHOW_USER_DESCRIPTION"));
    EXPECT_EQ(warningsContaining("Value for ID 29 is NOT A NUMBER. NUMBER IS EXPECTED"), 1);
    EXPECT_FALSE(manager.boolForID("IDS_NEXT"));
    EXPECT_FALSE(manager.boolForID("IDS_NO_SUCH_ID"));
    EXPECT_EQ(warningsContaining("Value for ID (null) is NOT A NUMBER"), 1);

    // A document switch replaces the built-in one.
    manager.loadResources(makeCustomization({makeResource({"en"}, {{"26", false}, {"29", true}})}), nullptr, {});
    EXPECT_FALSE(manager.boolForID("IDS_BOOL_HIDE_SHOW_PASSWORD"));
    EXPECT_TRUE(manager.boolForID("IDS_SHOW_USER_DESCRIPTION"));
}

TEST_F(ZVLanguageResourceManagerTests, DocumentTextsWinByLanguageThenLevel) {
    auto action = std::make_shared<ZVAction>();
    auto other = std::make_shared<ZVAction>();
    manager.loadResources(
        makeCustomization({makeResource({"en"}, {{"14", "doc en"}, {"17", "doc en"}, {"18", "doc en"}})}),
        makeCustomization({makeResource({"en"}, {{"14", "conf en"}, {"17", "conf en"}}),
                           makeResource({"en-US"}, {{"19", "conf en-US"}})}),
        {{action->identifier(),
          makeCustomization({makeResource({"en"}, {{"14", "action en"}, {"19", "action en"}})})}});

    struct Case {
        const char* resourceID;
        std::shared_ptr<ZVAction> action;
        const char* expected;
    };
    const Case cases[] = {
        {"IDS_NEXT", action, "action en"},      // action over configuration over document
        {"IDS_NEXT", nullptr, "conf en"},       // without the action
        {"IDS_NEXT", other, "conf en"},         // another action has no texts of its own
        {"IDS_CANCEL", action, "conf en"},
        {"IDS_DONE", action, "doc en"},
        {"IDS_RETRY", action, "conf en-US"},    // the exact language before the action's broader one
        {"IDS_SKIP", action, nullptr},          // nothing anywhere: no built-in text in the fixture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resourceID);
        auto text = manager.textForID(c.resourceID, c.action);
        if (c.expected) EXPECT_EQ(text, c.expected);
        else EXPECT_EQ(text, std::nullopt);
    }

    // Through the fallback language the English document texts still beat the German built-in one.
    setLanguages({"de-DE"});
    EXPECT_EQ(manager.textForID("IDS_NEXT", action), "action en");
}

TEST_F(ZVLanguageResourceManagerTests, FirstResourceWinsAndUnmatchedResourcesAreIgnored) {
    setOSVersion(10, 14, 6);
    auto notHere = makeResource({"de"}, {{"6", "nur 10.9"}, {"7", "nur 10.9"}});
    notHere->addDeviceMatch(onlyOn("10.9"));
    auto here = makeResource({"de"}, {{"6", "zweite"}, {"8", "zweite"}});
    here->addDeviceMatch(onlyOn("10.9"));
    here->addDeviceMatch(onlyOn("10.14"));  // one of several matches is enough
    manager.loadResources(makeCustomization({notHere, makeResource({"de", "de-CH"}, {{"6", "erste"}, {"6", "erste, später"}}), here}),
                          nullptr, {});
    setLanguages({"de"});
    EXPECT_EQ(manager.textForID("IDS_ENTER_CREDENTIALS"), "erste, später");  // first resource; later string inside it
    EXPECT_EQ(manager.textForID("IDS_ENTER_PASSWORD"), "zweite");
    EXPECT_EQ(manager.textForID("IDS_ENTER_USERNAME"), std::nullopt);  // only in the resource that does not apply
    setLanguages({"de-CH"});  // a resource serves each of its locales
    EXPECT_EQ(manager.textForID("IDS_ENTER_CREDENTIALS"), "erste, später");
}

TEST_F(ZVLanguageResourceManagerTests, AnEmptyDocumentTextHidesTheBuiltInText) {
    // An empty <text/> reads as the switch false: asked for as a text it gives nothing.
    manager.loadResources(makeCustomization({makeResource({"en"}, {{"14", false}})}), nullptr, {});
    EXPECT_EQ(manager.textForID("IDS_NEXT"), std::nullopt);
}

TEST_F(ZVLanguageResourceManagerTests, LoadsTheThreeLevelsOfADocumentAndReplacesThemOnReload) {
    auto config = std::make_shared<ZVCloudConfig>();
    config->setLanguageCustomization(makeCustomization({makeResource({"en"}, {{"14", "document"}, {"17", "document"}})}));
    auto device = std::make_shared<ZVConfiguration>();
    device->setLanguageCustomization(makeCustomization({makeResource({"en"}, {{"17", "configuration"}})}));
    auto plain = std::make_shared<ZVAction>();
    auto customized = std::make_shared<ZVAction>();
    customized->setLanguageCustomization(makeCustomization({makeResource({"en"}, {{"14", "action"}})}));
    device->addAction(plain);
    device->addAction(customized);
    config->setDeviceConfigurations(device);

    manager.loadResourcesFromCloudConfig(config);
    EXPECT_EQ(manager.textForID("IDS_NEXT", customized), "action");
    EXPECT_EQ(manager.textForID("IDS_NEXT", plain), "document");
    EXPECT_EQ(manager.textForID("IDS_CANCEL"), "configuration");

    manager.loadResourcesFromCloudConfig(nullptr);
    EXPECT_EQ(manager.textForID("IDS_NEXT", customized), "Next");
    EXPECT_EQ(manager.textForID("IDS_CANCEL"), "Cancel");
}

TEST_F(ZVLanguageResourceManagerTests, LanguageList) {
    setLanguages({"pt-BR", "en-US"});
    EXPECT_EQ(ZVLanguageResourceManager::prefferedLanguages(), (std::vector<std::string>{"pt-BR", "pt", "en"}));
    setLanguages({"en"});
    EXPECT_EQ(ZVLanguageResourceManager::prefferedLanguages(), (std::vector<std::string>{"en", "en", "en"}));
}

// The whole road: a document's three levels read by the document readers, then looked up.
TEST_F(ZVLanguageResourceManagerTests, ReadsTheCustomizationsOfADocument) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/texts/customized.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto config = ZVCloudConfigParser::parseDocument(bytes.str());
    ASSERT_NE(config, nullptr);
    ASSERT_NE(config->deviceConfigurations(), nullptr);
    const auto& actions = config->deviceConfigurations()->actions();
    ASSERT_EQ(actions.size(), 2u);

    manager.loadResourcesFromCloudConfig(config);
    EXPECT_EQ(manager.textForID("IDS_CANCEL", actions[0]), "Configuration cancel");  // en-US before en
    EXPECT_EQ(manager.textForID("IDS_NEXT", actions[1]), "Document next");
    // Only the action's second customization remains.
    EXPECT_EQ(manager.textForID("IDS_RETRY", actions[0]), "Action retry");
    EXPECT_EQ(manager.textForID("IDS_NEXT", actions[0]), "Document next");
    EXPECT_TRUE(manager.boolForID("IDS_BOOL_HIDE_SHOW_PASSWORD", actions[0]));
}
