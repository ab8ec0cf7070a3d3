/*
 * Tests the reader that turns remediation elements into lists of fallback networks on a connect
 * action. Most tests run it alone under a host that hands each such element to a new reader and
 * records the end tags that come back to it. The last test goes through the full configuration
 * parser, where the surrounding action's type decides whether the networks are kept.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVReportAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"
#include "Model/Parser/Connect/ZVRemediationActionsParser.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "ModelTestSupport.h"
#include "ZVPayloadReaderHost.h"

// Each element makes its own list, and a missing type attribute reads as 0. Names keep their
// whitespace, since spaces can be part of a network name, and unknown children are passed over. An
// empty SSID still takes a place in the list.
TEST(ZVRemediationActionsParser, ReadsFallBackNetworksInDocumentOrder) {
    auto connect = std::make_shared<ZVConnectAction>();
    auto host = ZVParsePayload<ZVRemediationActionsParser>(
        "<action><remediationAction type=\"3\"><SSID>guest</SSID><SSID>  spaced\n</SSID><other>x</other>"
        "</remediationAction><remediationAction><SSID/><SSID>last</SSID></remediationAction><after/></action>",
        "remediationAction", connect);
    ASSERT_TRUE(connect->remediationActions());
    const auto& lists = *connect->remediationActions();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->type(), 3u);
    ASSERT_EQ(lists[0]->ssids().size(), 2u);
    EXPECT_EQ(lists[0]->ssids()[0]->ssid(), "guest");
    EXPECT_EQ(lists[0]->ssids()[1]->ssid(), "  spaced\n");
    EXPECT_EQ(lists[1]->type(), 0u);
    ASSERT_EQ(lists[1]->ssids().size(), 2u);
    EXPECT_EQ(lists[1]->ssids()[0]->ssid(), std::nullopt) << "an empty SSID stays nil";
    EXPECT_EQ(lists[1]->ssids()[1]->ssid(), "last");
    // The end tags of both remediation elements are absent because the reader consumes them before
    // it gives control back.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}

TEST(ZVRemediationActionsParser, ListIsAppendedAtTheStartTag) {
    // The entry is in the action's list while its SSIDs are still being read.
    auto connect = std::make_shared<ZVConnectAction>();
    auto host = std::make_shared<ZVPayloadReaderHost>("remediationAction", connect,
                                                      ZVPayloadReaderHost::maker<ZVRemediationActionsParser>());
    // Parsing must fail here, as two elements are never closed. What was read up to that point
    // remains in the action, so a failed parse can leave a partly filled list behind.
    ASSERT_FALSE(host->parse("<action><remediationAction type=\"1\"><SSID>a</SSID>"));  // cut short
    ASSERT_TRUE(connect->remediationActions());
    ASSERT_EQ(connect->remediationActions()->size(), 1u);
    EXPECT_EQ(connect->remediationActions()->front()->type(), 1u);
    EXPECT_EQ(connect->remediationActions()->front()->ssids().size(), 1u);
}

// The base object is a report action, which is not a connect action. The reader must still consume
// the whole element, or its inner tags would reach the host.
TEST(ZVRemediationActionsParser, OtherActionKindsAreLeftUnchanged) {
    auto report = std::make_shared<ZVReportAction>();
    auto host = ZVParsePayload<ZVRemediationActionsParser>(
        "<action><remediationAction type=\"1\"><SSID>a</SSID></remediationAction><after/></action>",
        "remediationAction", report);
    // Read (its end tags never reached the host) but not kept anywhere.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}

TEST(ZVRemediationActionsParser, InADocumentOnlyRemediationSSIDsOfConnectActionsCount) {
    // The type attribute selects the action class: 5 gives the WLAN action and 12 the connect
    // action, as the casts below confirm.
    auto configuration = parseConfiguration(
        "<action type=\"5\"><remediationAction><SSID>dropped</SSID></remediationAction>"
        "<WLANProfile><SSID><name>Corp</name></SSID></WLANProfile></action>"
        "<action type=\"12\"><SSID>direct</SSID><remediationAction type=\"2\"><SSID>kept</SSID></remediationAction>"
        "<checkForIP>true</checkForIP></action>");
    ASSERT_TRUE(configuration);
    const auto& actions = configuration->actions();
    ASSERT_EQ(actions.size(), 2u);
    auto wifi = std::dynamic_pointer_cast<ZVAddWLANAction>(actions[0]);
    ASSERT_TRUE(wifi && wifi->wlanProfile());
    // The single entry is the profile's own SSID. The one inside the remediation element must not
    // leak into the profile, although both use the same tag name.
    EXPECT_EQ(wifi->wlanProfile()->ssids().size(), 1u);

    auto connect = std::dynamic_pointer_cast<ZVConnectAction>(actions[1]);
    ASSERT_TRUE(connect && connect->remediationActions());
    ASSERT_EQ(connect->remediationActions()->size(), 1u);
    const auto& ssids = connect->remediationActions()->front()->ssids();
    // The SSID standing directly under the action is not counted as a fallback network.
    ASSERT_EQ(ssids.size(), 1u);
    EXPECT_EQ(ssids[0]->ssid(), "kept");
    // This element follows the remediation element, so reading it shows that control went back to
    // the action's reader.
    EXPECT_TRUE(connect->checkForIP());
}
