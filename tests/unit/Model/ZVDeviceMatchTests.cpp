/*
 * Checks how an action decides whether it applies to the current Mac. Each test builds a small
 * configuration document, parses it, and asks the action's checkMatching, which compares facts
 * such as the OS version or the radio band with the document's values. Results combine in two
 * levels: one holding deviceMatch is enough for the action, but a deviceMatch needs each of its
 * attribute tests to hold. The facts come from the simulated OS version and the user defaults,
 * which tests set before they check.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAction.h"
#include "Model/DeviceMatch/ZVDeviceMatch.h"
#include "Model/DeviceMatch/ZVDeviceMatchAttribute.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"
#include "platform/UserDefaults.h"

class ZVDeviceMatchTests : public SimMacFixture {
protected:
    // The first action of a configuration with one type-4 action holding `matches`.
    std::shared_ptr<ZVAction> actionWith(const std::string& matches) {
        auto config = parseConfiguration("<action type=\"4\">" + matches + "</action>");
        // Null stands for a failed parse as well as for an unexpected number of actions, so
        // callers assert on the result before using it.
        if (!config || config->actions().size() != 1) return nullptr;
        return config->actions()[0];
    }
    // The value is passed as a whole element, so a case can leave it empty or drop it altogether.
    // The texts are inserted without escaping and must already be valid XML.
    static std::string match(const std::string& attribute, const std::string& op, const std::string& valueElement) {
        return "<deviceMatch><deviceMatchAttribute><attribute>" + attribute + "</attribute><operator>" + op +
               "</operator>" + valueElement + "</deviceMatchAttribute></deviceMatch>";
    }
    static std::string value(const std::string& text) { return "<value>" + text + "</value>"; }
};

TEST_F(ZVDeviceMatchTests, OperatorsCompareTheOSFactsAsText) {
    struct Case {
        std::string attribute, op, valueElement;
        int minor;
        bool holds;
    };
    const Case cases[] = {
        {"buildModel", "EQ", value("Mac OS X"), 14, true},
        {"buildModel", "EQ", value("macOS"), 14, false},
        {"buildVersion", "GT", value("10.9"), 9, true},
        {"buildVersion", "GT", value("10.9"), 10, false},
        {"buildVersion", "LT", value("10.9"), 14, false},
        {"buildVersion", "SUB", value("10.1"), 10, true},
        {"buildVersion", "SUB", value("10.1"), 14, true},
        {"buildVersion", "SUB", value("10.1"), 9, false},
        {"buildVersion", "SUB", "<value></value>", 9, false},
        {"buildVersion", "REGEXP", value("10\\.[0-9]+"), 12, false},
        {"buildVersion", "NOTEQ", value("10.12"), 12, false},
        {"buildVersion", "NOTEQ", value("10.12"), 13, true},
        {"buildVersion", "eq", value("10.13"), 13, true},     // unknown operator text compares for equality
        {"buildVersion", "eq", value("10.12"), 13, false},
        {" buildVersion", "EQ", value("nothing"), 13, true},  // unknown attribute: no fact, holds
        {"buildVersion", "NOTEQ", "", 13, true},              // no value
        {"buildVersion", "EQ", "", 13, false},
        {"buildVersion", "SUB", "", 13, false},
    };
    for (const auto& c : cases) {
        // The buildVersion fact is made of major and minor alone: EQ with 10.13 holds for 10.13.0
        // here, and EQ with 10.14 holds for 10.14.6 in the next test.
        setOSVersion(10, c.minor, 0);
        auto action = actionWith(match(c.attribute, c.op, c.valueElement));
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(action->deviceMatches().size(), 1u);
        EXPECT_EQ(action->checkMatching(), c.holds) << c.attribute << " " << c.op << " " << c.valueElement << " on 10."
                                                    << c.minor;
    }
}

// With nothing to test the answer is yes, both for an action without any deviceMatch and for a
// deviceMatch without attribute tests.
TEST_F(ZVDeviceMatchTests, ActionAppliesWhenAnyMatchHoldsAndAMatchNeedsAllItsTests) {
    setOSVersion(10, 14, 6);
    auto none = actionWith("");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->checkMatching());

    auto empty = actionWith("<deviceMatch></deviceMatch>");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->checkMatching());

    // The first match fails on 10.14 and the second holds, so a result of true shows that checking
    // goes on after a failure.
    auto secondHolds =
        actionWith(match("buildVersion", "EQ", value("10.9")) + match("buildVersion", "EQ", value("10.14")));
    ASSERT_NE(secondHolds, nullptr);
    EXPECT_EQ(secondHolds->deviceMatches().size(), 2u);
    EXPECT_TRUE(secondHolds->checkMatching());

    auto oneFails = actionWith(match("buildVersion", "EQ", value("10.9")));
    ASSERT_NE(oneFails, nullptr);
    EXPECT_FALSE(oneFails->checkMatching());

    // Neither test names an operator, so both compare for equality. The model test holds and the
    // version test fails, and one failure is enough to reject the match.
    auto allOfTwo = actionWith(
        "<deviceMatch><deviceMatchAttribute><attribute>buildModel</attribute><value>Mac OS X</value>"
        "</deviceMatchAttribute><deviceMatchAttribute><attribute>buildVersion</attribute><value>10.9</value>"
        "</deviceMatchAttribute></deviceMatch>");
    ASSERT_NE(allOfTwo, nullptr);
    // Counting the tests first makes sure the false below comes from combining two of them, not
    // from one having been dropped by the parser.
    ASSERT_EQ(allOfTwo->deviceMatches()[0]->attributes().size(), 2u);
    EXPECT_FALSE(allOfTwo->checkMatching());
}

TEST_F(ZVDeviceMatchTests, PartsBeforeTheFirstTestAreIgnoredAndValuesAreNotTrimmed) {
    setOSVersion(10, 14, 6);
    // The attribute and value placed directly in deviceMatch come before any deviceMatchAttribute,
    // so they belong to no test and must not create one.
    auto action = actionWith(
        "<deviceMatch><attribute>buildVersion</attribute><value>10.9</value><deviceMatchAttribute>"
        "<attribute>buildVersion</attribute><value> 10.14</value></deviceMatchAttribute></deviceMatch>");
    ASSERT_NE(action, nullptr);
    const auto& tests = action->deviceMatches()[0]->attributes();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0]->value(), " 10.14");
    // 0 is what a test without an operator element ends up with, and it means equality.
    EXPECT_EQ(tests[0]->matchOperator(), 0);
    // The value keeps its leading space, so " 10.14" differs from the fact "10.14". Trimming the
    // value would turn this into true.
    EXPECT_FALSE(action->checkMatching());
}

TEST_F(ZVDeviceMatchTests, WirelessBandComparesTheDetectedBand) {
    // The stored default is the source of the band fact here. With "dual-band", NOTEQ 5ghz and SUB
    // dual hold, while EQ 5ghz does not.
    platform::UserDefaults::standard().setString("deviceRadioBand", "dual-band");
    auto notFive = actionWith(match("wirelessRadioType", "NOTEQ", value("5ghz")));
    ASSERT_NE(notFive, nullptr);
    EXPECT_TRUE(notFive->checkMatching());
    auto dual = actionWith(match("wirelessRadioType", "SUB", value("dual")));
    ASSERT_NE(dual, nullptr);
    EXPECT_TRUE(dual->checkMatching());
    auto five = actionWith(match("wirelessRadioType", "EQ", value("5ghz")));
    ASSERT_NE(five, nullptr);
    EXPECT_FALSE(five->checkMatching());
}
