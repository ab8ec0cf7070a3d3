/*
 * Checks how customization elements are read into resources with locales, strings and device
 * matches. The parse helper runs a real XML parser with CustomizationHost as its delegate; the
 * host passes each customization to the reader under test, which stores the result in the host's
 * cloud config. Control has to return to the host at the closing tag, and the count of after
 * elements shows whether it did. The tests derive from SimMacFixture, which lets them set an OS
 * version and inspect log lines.
 */
#include <gtest/gtest.h>

#include <variant>

#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/Parser/LanguageCustomization/ZVLanguageCustomizationParser.h"
#include "Model/Parser/ZVXMLParser.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"
#include "SimMacFixture.h"

namespace {

// A root reader that hands every "customization" to the customization reader, with a document
// root as its base object, and notes each "after" element it reads itself.
class CustomizationHost : public ZVBaseParser {
public:
    // Handed to each child reader as its base object, so the finished customization is found here
    // once parsing ends.
    std::shared_ptr<ZVCloudConfig> owner = std::make_shared<ZVCloudConfig>();
    int afterElements = 0;

    void didStartElement(ZVXMLParser& parser, std::string_view name, const ZVXMLAttributes& attributes) override {
        if (name == "customization")
            handOverToChild(parser, makeChild<ZVLanguageCustomizationParser>(owner), name, attributes);
    }
    // Counts only the end tags that reach the host. If a child reader kept control past its own
    // element, after would go to that reader and the count would stay too low. The base class
    // still handles each end tag afterwards.
    void didEndElement(ZVXMLParser& parser, std::string_view name) override {
        if (name == "after") ++afterElements;
        ZVBaseParser::didEndElement(parser, name);
    }
};

struct Parsed {
    std::shared_ptr<ZVLanguageCustomization> customization;
    int afterElements = 0;
};

// The added root element allows the body to hold several top-level elements, as XML permits just
// one root. The host is declared before the parser that points to it, so it outlives the parser. A
// failed parse is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value.
Parsed parse(const std::string& body) {
    CustomizationHost host;
    ZVXMLParser parser("<root>" + body + "</root>");
    parser.setDelegate(&host);
    EXPECT_TRUE(parser.parse());
    return {host.owner->languageCustomization(), host.afterElements};
}

// A resource value may be unset, a switch or a text. The marker stands for the first two, so a
// wrong kind shows up as a plain mismatch instead of an exception from std::get.
std::string text(const std::shared_ptr<ZVResourceString>& string) {
    const auto& value = string->resourceValue();
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "<not a text>";
}

}  // namespace

class ZVLanguageCustomizationParserTests : public SimMacFixture {};

TEST_F(ZVLanguageCustomizationParserTests, ReadsResourcesLocalesAndStringsInOrder) {
    auto customization = parse(
        "<customization>"
        "<resource><locale>en</locale><locale>de</locale>"
        "<string><id>14</id><text>Weiter</text></string>"
        "<string><id>26</id><text>False</text></string>"
        "<string><id>9</id><text>TRUE</text></string>"
        "<string><id>15</id><text/></string>"
        "<string><text>no id</text></string>"
        "<string><id>16</id></string>"
        "</resource>"
        "<resource><locale>fr</locale><string><id>14</id><text>Suivant</text></string></resource>"
        "</customization>").customization;
    ASSERT_NE(customization, nullptr);
    ASSERT_EQ(customization->resources().size(), 2u);

    const auto& first = customization->resources()[0];
    EXPECT_EQ(first->locales(), (std::vector<std::string>{"en", "de"}));
    const auto& strings = first->strings();
    ASSERT_EQ(strings.size(), 6u);
    EXPECT_EQ(strings[0]->ID(), "14");
    EXPECT_EQ(text(strings[0]), "Weiter");
    // The text "False" becomes a switch, and so does "TRUE" below, so letter case is ignored and
    // the value is compared as a bool.
    EXPECT_EQ(strings[1]->resourceValue(), ZVResourceValue(false));
    EXPECT_EQ(strings[2]->resourceValue(), ZVResourceValue(true));
    EXPECT_EQ(strings[3]->resourceValue(), ZVResourceValue(false));  // no text at all
    EXPECT_EQ(strings[4]->ID(), std::nullopt);                     // kept, never looked up
    // With no text element at all the value stays unset, whereas the empty text element two
    // strings earlier gives false.
    EXPECT_EQ(strings[5]->resourceValue(), std::nullopt);

    EXPECT_EQ(customization->resources()[1]->locales(), (std::vector<std::string>{"fr"}));
    EXPECT_EQ(text(customization->resources()[1]->strings()[0]), "Suivant");
}

// Texts are taken as read: white space between elements becomes part of the values.
TEST_F(ZVLanguageCustomizationParserTests, ValuesKeepTheWhiteSpaceBeforeThem) {
    auto customization = parse(
        "<customization><resource><locale>en</locale>\n"
        "  <string>\n    <id>14</id>\n    <text> Go </text>\n  </string>\n"
        "</resource></customization>").customization;
    ASSERT_NE(customization, nullptr);
    const auto& string = customization->resources().at(0)->strings().at(0);
    // The line break and four spaces between the string and id tags are put in front of "14".
    EXPECT_EQ(string->ID(), "\n    14");
    // Four spaces come from the indentation before the text tag and the fifth from " Go " itself.
    // The line break after the closing text tag is not included.
    EXPECT_EQ(text(string), "\n     Go ");
}

TEST_F(ZVLanguageCustomizationParserTests, WhatStandsBeforeTheFirstLocaleIsLost) {
    auto customization = parse(
        "<customization>"
        "<resource><string><id>14</id><text>lost</text></string><locale>en</locale>"
        "<string><id>17</id><text>kept</text></string></resource>"
        "<resource><string><id>18</id><text>no locale</text></string></resource>"
        "<resource><locale></locale><string><id>19</id><text>empty locale</text></string></resource>"
        "<other><id>1</id></other>"
        "</customization>").customization;
    ASSERT_NE(customization, nullptr);
    ASSERT_EQ(customization->resources().size(), 2u);  // the resource without a locale is dropped whole
    const auto& first = customization->resources()[0];
    EXPECT_EQ(first->locales(), (std::vector<std::string>{"en"}));
    // String 14 stood before the locale and is gone; only 17, which follows it, was collected.
    ASSERT_EQ(first->strings().size(), 1u);
    EXPECT_EQ(first->strings()[0]->ID(), "17");
    EXPECT_TRUE(customization->resources()[1]->locales().empty());  // an empty locale adds nothing
}

TEST_F(ZVLanguageCustomizationParserTests, ReadsDeviceMatchesOfAResource) {
    // Set to a fixed version because checkMatching below compares against the simulated Mac.
    setOSVersion(10, 14, 6);
    auto customization = parse(
        "<customization><resource><locale>en</locale>"
        "<deviceMatch><deviceMatchAttribute><attribute>buildVersion</attribute><operator>EQ</operator>"
        "<value>10.9</value></deviceMatchAttribute></deviceMatch>"
        "<string><id>14</id><text>old Macs</text></string></resource>"
        "<resource><locale>en</locale>"
        "<deviceMatch><deviceMatchAttribute><attribute>buildVersion</attribute><operator>EQ</operator>"
        "<value>10.14</value></deviceMatchAttribute></deviceMatch></resource>"
        "</customization>").customization;
    ASSERT_NE(customization, nullptr);
    ASSERT_EQ(customization->resources().size(), 2u);
    const auto& oldMacs = customization->resources()[0];
    // A resource whose match fails is still kept with its strings; whether it applies is asked
    // later through checkMatching.
    EXPECT_EQ(oldMacs->deviceMatches().size(), 1u);
    EXPECT_EQ(oldMacs->strings().size(), 1u);
    EXPECT_FALSE(oldMacs->checkMatching());
    // "10.14" equals the simulated 10.14.6, so the patch number plays no part in the comparison.
    EXPECT_TRUE(customization->resources()[1]->checkMatching());
}

TEST_F(ZVLanguageCustomizationParserTests, ALaterCustomizationReplacesAnEarlierOne) {
    auto parsed = parse(
        "<customization><resource><locale>en</locale></resource></customization>"
        "<customization><resource><locale>de</locale></resource></customization>");
    ASSERT_NE(parsed.customization, nullptr);
    // One resource, not two: the second customization takes the place of the first instead of
    // adding to it.
    ASSERT_EQ(parsed.customization->resources().size(), 1u);
    EXPECT_EQ(parsed.customization->resources()[0]->locales(), (std::vector<std::string>{"de"}));
}

// A locale outside any <resource> must not leave the rest of the document to the resource
// reader: the customization still ends where it ends and what follows is read as usual.
TEST_F(ZVLanguageCustomizationParserTests, ALocaleOutsideAResourceDoesNotSwallowTheDocument) {
    auto parsed = parse(
        "<customization><locale>en</locale><string><id>14</id><text>x</text></string>"
        "<group><locale>de</locale></group></customization>"
        "<after/><after/>");
    // An object is stored even though no resource was found, so the result is empty and not null.
    ASSERT_NE(parsed.customization, nullptr);
    EXPECT_TRUE(parsed.customization->resources().empty());
    // Both elements follow the closing customization tag, so a count of 2 proves the host received
    // control back.
    EXPECT_EQ(parsed.afterElements, 2);
}

TEST_F(ZVLanguageCustomizationParserTests, LogsEachResourceWithoutItsTexts) {
    parse("<customization><resource><locale>en</locale><string><id>8</id><text>S3cret-hint</text></string>"
          "</resource></customization>");
    // One resource gives one line; the string inside it adds none of its own.
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("_DEBUG::Finished parsing resource <ZVLanguageResource"), std::string::npos);
    EXPECT_EQ(logLines()[0].find("S3cret"), std::string::npos);
}

TEST_F(ZVLanguageCustomizationParserTests, TakesOnlyBaseObjectsThatHoldACustomization) {
    // The parent reader is null in all three cases because only the type of the base object is
    // being asked about. A cloud config is accepted, while an organization or a null base is
    // refused.
    EXPECT_TRUE(ZVLanguageCustomizationParser(nullptr, std::make_shared<ZVCloudConfig>()).acceptsBaseObject());
    EXPECT_FALSE(ZVLanguageCustomizationParser(nullptr, std::make_shared<ZVOrganization>()).acceptsBaseObject());
    EXPECT_FALSE(ZVLanguageCustomizationParser(nullptr, nullptr).acceptsBaseObject());
}
