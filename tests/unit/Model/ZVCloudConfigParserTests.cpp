/*
 * Parses whole configuration documents, taken from root.xml or written in the test, and checks the
 * model objects that come out. Other tests cover the XML an organization produces and the way a
 * model object describes itself. The log counts as a result too: one test needs it empty and
 * another compares its first lines exactly, so a new log call in a reader can break them.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Model/Actions/ZVAction.h"
#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Model/ZVOrganization.h"
#include "Model/ZVSubscription.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"
#include "Utils/ZVXMLElement.h"

class ZVCloudConfigParserTests : public SimMacFixture {};

TEST_F(ZVCloudConfigParserTests, ReadsTheRootElementsOfADocument) {
    auto config = parseDocument(fixtureDocument("root.xml"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->version(), "3.1");

    // Found by name inside an element no reader knows; the line break and two spaces before
    // <name> belong to the name; an empty <UID/> right after an end tag leaves uid nil.
    auto organization = config->organization();
    ASSERT_NE(organization, nullptr);
    EXPECT_EQ(organization->name(), "\n  Tornvale & Co");
    EXPECT_EQ(organization->normalizedName(), "tornvale");
    EXPECT_EQ(organization->domainName(), "tornvale.example");
    EXPECT_EQ(organization->uid(), std::nullopt);

    auto subscription = config->subscription();
    ASSERT_NE(subscription, nullptr);
    // The counts run from the epoch of the date's own clock. The 0.0 below shows that a date
    // exactly at the epoch is kept as a value and not taken for a missing one.
    EXPECT_DOUBLE_EQ(subscription->purchaseDate()->time_since_epoch().count(), 86400.0);
    EXPECT_DOUBLE_EQ(subscription->purchaseExpireDate()->time_since_epoch().count(), 0.0);
    EXPECT_DOUBLE_EQ(subscription->supportExpireDate()->time_since_epoch().count(), 1.0);
}

TEST_F(ZVCloudConfigParserTests, LastDeviceConfigurationWins) {
    auto config = parseDocument(fixtureDocument("root.xml"));
    ASSERT_NE(config, nullptr);
    auto device = config->deviceConfigurations();
    ASSERT_NE(device, nullptr);
    // Id, name, flags and actions are all read from the one configuration the model keeps, so
    // values mixed in from another one could show up in the checks below.
    EXPECT_EQ(device->configId(), "second");
    EXPECT_EQ(device->name(), "Second");
    EXPECT_TRUE(device->showWelcomeScreen());
    EXPECT_FALSE(device->requirePrivileges());
    ASSERT_EQ(device->actions().size(), 1u);
    auto remove = std::dynamic_pointer_cast<ZVRemoveSSIDAction>(device->actions()[0]);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->ssidName(), "Guest");
    EXPECT_EQ(remove->removeActionType(), 2);
}

TEST_F(ZVCloudConfigParserTests, VersionComesOnlyFromAZelvaneResponseRoot) {
    // Neither element is named zelvaneResponse, so neither version attribute counts. The document
    // is still accepted: the configuration exists and merely has no version.
    auto config = parseDocument("<response version=\"1\"><zelvane version=\"2\"/></response>");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->version(), std::nullopt);
}

TEST_F(ZVCloudConfigParserTests, BrokenDocumentGivesNoConfigurationAndOnlyReadersThatLogDoSo) {
    ZVErrorPtr error;
    // The name element is still open when the organization's end tag arrives. This mismatch makes
    // the whole parse return null, not a configuration filled up to the fault.
    EXPECT_EQ(parseDocument("<zelvaneResponse><organization><name>x</organization></zelvaneResponse>", &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    // The error reached the caller through the out parameter alone, as the reader at work inside
    // the organization does not log it.
    EXPECT_TRUE(logLines().empty());

    // Here the fault lies inside an action, whose reader does write the error to the log. No error
    // pointer is passed this time, so the log line is what proves the report.
    EXPECT_EQ(parseDocument("<zelvaneResponse><deviceConfiguration><action type=\"4\"><failAction>1</action>"
                            "</deviceConfiguration></zelvaneResponse>"),
              nullptr);
    EXPECT_TRUE(logContains("_ERROR::Error occured during parsing: Error Domain=ZVXMLParserErrorDomain"));
}

TEST_F(ZVCloudConfigParserTests, OrganizationReportElementLeavesUnknownValuesOut) {
    ZVOrganization organization;
    organization.setName(std::string("A<B>&\"C\""));
    organization.setDomainName(std::string("ignored.example"));
    // The characters <, > and & are escaped in element text, while quotes stay as they are. The
    // domain name set above does not appear, and the UID element is left out entirely, not written
    // empty, until it has a value.
    EXPECT_EQ(organization.generateXML()->XMLString(), "<organization><name>A&lt;B&gt;&amp;\"C\"</name></organization>");
    organization.setUid(std::string("U-1"));
    EXPECT_EQ(organization.generateXML()->XMLString(),
              "<organization><name>A&lt;B&gt;&amp;\"C\"</name><UID>U-1</UID></organization>");
}

TEST_F(ZVCloudConfigParserTests, ModelObjectsShowOnlyClassAndAddressInLogs) {
    ZVOrganization organization;
    organization.setName(std::string("secret-name"));
    // The expected text is built at run time because the address can change from run to run.
    // Comparing the whole string also proves that the name is not in it.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&organization));
    EXPECT_EQ(organization.description(), "<ZVOrganization: " + std::string(address) + ">");
}

TEST_F(ZVCloudConfigParserTests, ConfigurationElementsAreLoggedWithTheirAttributesInNameOrder) {
    auto config = parseDocument(
        "<zelvaneResponse><deviceConfiguration id=\"c\"><name>N</name><action type=\"4\" zone=\"z\" "
        "alias=\"a b\"/></deviceConfiguration></zelvaneResponse>");
    ASSERT_NE(config, nullptr);
    // The action is written with type, zone, alias and logged as alias, type, zone. An element
    // without attributes still prints its pair of braces.
    const std::vector<std::string> expected = {
        "_INFO::Parsing configuration's element with name: name\n attrs: {\n}",
        "_INFO::Parsing configuration's element with name: action\n attrs: {\n    alias = a b;\n    type = 4;\n"
        "    zone = z;\n}",
        "_INFO::Parsing action with type 4",
    };
    const auto lines = logLines();
    // This has to be fatal, because taking begin() + 3 from a shorter list would run past its end.
    // Lines logged after the first three are not compared.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
}

TEST_F(ZVCloudConfigParserTests, CustomizationsAreKeptAtAllThreeLevels) {
    const std::string customization = "<customization><resource><locale>en</locale></resource></customization>";
    // The same element stands directly under the root, in the device configuration and in the
    // action, so each copy has to reach the object that encloses it. A copy stored at the wrong
    // level would leave a null or an unexpected count below.
    auto config = parseDocument("<zelvaneResponse>" + customization + "<deviceConfiguration>" + customization +
                                "<action type=\"4\">" + customization + "<customization></customization>" +
                                "</action></deviceConfiguration></zelvaneResponse>");
    ASSERT_NE(config, nullptr);
    ASSERT_NE(config->languageCustomization(), nullptr);
    EXPECT_EQ(config->languageCustomization()->resources().size(), 1u);
    auto device = config->deviceConfigurations();
    ASSERT_NE(device->languageCustomization(), nullptr);
    EXPECT_EQ(device->languageCustomization()->resources().size(), 1u);
    ASSERT_EQ(device->actions().size(), 1u);
    // The second, empty customization of the action replaces the first.
    ASSERT_NE(device->actions()[0]->languageCustomization(), nullptr);
    EXPECT_TRUE(device->actions()[0]->languageCustomization()->resources().empty());
}
