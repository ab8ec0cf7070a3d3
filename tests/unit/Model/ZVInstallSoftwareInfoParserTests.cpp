/*
 * Feeds small XML payloads through the software reader and checks what ends up in the action that
 * owns them. ZVParsePayload gives the reader the element called "software", and the reader stores
 * its result in the action, from which the tests fetch it. The last test passes an action of
 * another kind, so it looks at the host's list of end tags to see who consumed the element.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Parser/Software/ZVInstallSoftwareInfoParser.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "ZVPayloadReaderHost.h"

namespace {

// Wraps the fragment in an action element so that the reader is entered for a child, and returns
// what the action holds afterwards. The pointer can be null, so callers assert it before reading
// fields.
std::shared_ptr<ZVInstallSotwareInfo> readSoftware(const std::string& softwareXML) {
    auto action = std::make_shared<ZVInstallSoftwareAction>();
    ZVParsePayload<ZVInstallSoftwareInfoParser>("<action>" + softwareXML + "</action>", "software", action);
    return action->installationInfo();
}

}  // namespace

TEST(ZVInstallSoftwareInfoParser, UrlOnlySoftwareHasEveryFlagOff) {
    auto info = readSoftware("<software pathType=\"1\"><path>https://dl.example/agent.pkg</path></software>");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pathType(), 1);
    EXPECT_EQ(info->path(), "https://dl.example/agent.pkg");
    EXPECT_EQ(info->message(), std::nullopt);
    EXPECT_FALSE(info->removeTemporaryFileAfterInstall());
    EXPECT_FALSE(info->allowSkipping());
    EXPECT_FALSE(info->dontInstallIfInstalled());
    EXPECT_FALSE(info->removeSoftwareOnFailure());
}

TEST(ZVInstallSoftwareInfoParser, ReadsEveryField) {
    auto info = readSoftware(
        "<software><name>Agent</name><path>agent.dmg</path><parameters>-a \"b c\"</parameters>"
        "<message>Installing</message><removeTemporaryFileAfterInstall>true</removeTemporaryFileAfterInstall>"
        "<allowSkipping>True</allowSkipping><dontInstallIfInstalled> TRUE </dontInstallIfInstalled>"
        "<uninstallPath>/u</uninstallPath><uninstallParameters>-x</uninstallParameters>"
        "<reboot>true</reboot><removeSoftwareOnFailure>true</removeSoftwareOnFailure><other>ignored</other>"
        "</software>");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pathType(), 0);
    EXPECT_EQ(info->name(), "Agent");
    EXPECT_EQ(info->path(), "agent.dmg");
    EXPECT_EQ(info->parameters(), "-a \"b c\"");
    EXPECT_EQ(info->message(), "Installing");
    EXPECT_TRUE(info->removeTemporaryFileAfterInstall());
    EXPECT_TRUE(info->allowSkipping());
    // The input is " TRUE " with spaces on both sides, so neither letter case nor surrounding
    // white space matters for a switch.
    EXPECT_TRUE(info->dontInstallIfInstalled());
    EXPECT_EQ(info->uninstallPath(), "/u");
    EXPECT_EQ(info->uninstallParameters(), "-x");
    // Unlike the switches around it, reboot is kept as the text that was read.
    EXPECT_EQ(info->reboot(), "true");
    EXPECT_TRUE(info->removeSoftwareOnFailure());
}

TEST(ZVInstallSoftwareInfoParser, PathTypeReading) {
    // The number is read from the front of the attribute: " 1z" skips the space, takes 1 and stops
    // at z. A missing attribute or one without a leading number, such as "x", gives 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"<software/>", 0}, {"<software pathType=\"2\"/>", 2}, {"<software pathType=\"x\"/>", 0},
        {"<software pathType=\" 1z\"/>", 1}};
    for (const auto& [xml, type] : cases) {
        auto info = readSoftware(xml);
        ASSERT_TRUE(info) << xml;
        EXPECT_EQ(info->pathType(), type) << xml;
    }
}

TEST(ZVInstallSoftwareInfoParser, LaterSoftwareReplacesEarlierAndOtherKindsSkipIt) {
    auto info = readSoftware("<software><name>one</name></software><software><path>p</path></software>");
    ASSERT_TRUE(info);
    // The second element gets fresh info instead of being merged into the first, so the name "one"
    // does not survive.
    EXPECT_EQ(info->name(), std::nullopt);
    EXPECT_EQ(info->path(), "p");

    auto connect = std::make_shared<ZVConnectAction>();
    auto host = ZVParsePayload<ZVInstallSoftwareInfoParser>(
        "<action><software><name>x</name></software><after/></action>", "software", connect);
    // Neither software nor its name child shows up here, so the skipped element was consumed whole
    // and the host was back in charge in time for after.
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}
