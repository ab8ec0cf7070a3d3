/*
 * Feeds short XML fragments to the configuration parser and checks which actions come out, in what
 * order and with which values. The action factory is also tested directly, since its null for an
 * unknown type code is what the skipping of such actions goes with. Most tests wrap their fragment
 * with parseConfiguration, assert the number of actions, and then cast each one to its kind before
 * reading fields. The nesting and buffer tests pin down how start tags, end tags and collected
 * text interact, which is easy to change by accident.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "Model/Actions/ZVAction.h"
#include "Model/Actions/ZVActionFactory.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Actions/ZVEnableWLANAction.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Model/Actions/ZVTimeCheckAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVPreAuth.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"

class ZVActionParserTests : public SimMacFixture {};

TEST_F(ZVActionParserTests, FactoryMakesOneClassPerTypeCode) {
    struct Case {
        int32_t type;
        const char* className;
        // The value a new action has before any <failAction> is read. It is 0 except for type 11,
        // which starts at 2.
        int32_t failAction;
    };
    const Case cases[] = {
        {1, "ZVReportAction", 0},         {4, "ZVEnableWLANAction", 0},        {5, "ZVAddWLANAction", 0},
        {8, "ZVAddCertificateAction", 0}, {11, "ZVInstallSoftwareAction", 2},  {12, "ZVConnectAction", 0},
        {13, "ZVProxyConfigurationAction", 0}, {16, "ZVRemoveSSIDAction", 0}, {21, "ZVSysCheckAction", 0},
        {23, "ZVCredentialsAction", 0},   {25, "ZVAddLANAction", 0},           {27, "ZVTimeCheckAction", 0},
        {28, "ZVAddCertificateFirefoxAction", 0},
    };
    for (const auto& c : cases) {
        auto action = ZVActionFactory::actionWithType(c.type);
        ASSERT_NE(action, nullptr) << c.type;
        EXPECT_EQ(action->className(), c.className);
        EXPECT_EQ(action->failAction(), c.failAction) << c.type;
    }
    // Zero, gaps between known codes, a code above them all and a negative one give null and not
    // some default action.
    for (int32_t unknown : {0, 2, 3, 99, -1}) EXPECT_EQ(ZVActionFactory::actionWithType(unknown), nullptr) << unknown;
}

TEST_F(ZVActionParserTests, UnknownTypeIsSkippedWithItsContentAndTheNextActionIsRead) {
    // Three actions are given and one survives. The first has an unknown type, the second has no
    // type attribute, which is read as 0, and both carry content that must not reach the third.
    auto config = parseConfiguration(
        "<action type=\"99\"><deviceMatch><deviceMatchAttribute><attribute>buildModel</attribute>"
        "</deviceMatchAttribute></deviceMatch><failAction>1</failAction></action>"
        "<action><failAction>1</failAction></action>"
        "<action type=\"4\"><failAction>1</failAction><enable>true</enable></action>");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->actions().size(), 1u);
    auto enable = std::dynamic_pointer_cast<ZVEnableWLANAction>(config->actions()[0]);
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->type(), 4);
    EXPECT_EQ(enable->failAction(), 1);
    EXPECT_TRUE(enable->enable());
    // The <deviceMatch> inside the skipped type 99 action must not end up on the action that
    // follows it.
    EXPECT_TRUE(enable->deviceMatches().empty());

    EXPECT_TRUE(logContains("_INFO::Parsing action with type 99"));
    EXPECT_TRUE(logContains("_INFO::Parsing action with type 0"));
    int warnings = 0;
    for (const auto& line : logLines())
        if (line == "_WARNING::Action was not parsed because of unknown type... Just skipped...") ++warnings;
    // One warning for type 99 and one for the missing type.
    EXPECT_EQ(warnings, 2);
    // Only the beginning can be compared, because an object address follows and differs between
    // runs.
    EXPECT_TRUE(logContains("_INFO::Finished parsing action <ZVEnableWLANAction: 0x"));
}

TEST_F(ZVActionParserTests, SimpleFieldsAreKeptOnlyByTheKindsThatHaveThem) {
    // The values are untidy on purpose: " 2" has a leading space, " True " has spaces and a
    // capital, and the offset ends in "s". The type 16 and type 5 actions carry the same name and
    // removeType, but only the first has readers for them.
    auto config = parseConfiguration(
        "<action type=\"16\"><name>Guest</name><removeType> 2</removeType><minimumVersion>1.0</minimumVersion></action>"
        "<action type=\"5\"><name>Guest</name><removeType>2</removeType></action>"
        "<action type=\"11\"><failAction>1</failAction></action>"
        "<action type=\"12\"><checkForIP> True </checkForIP></action>"
        "<action type=\"27\"><timeServer>time.example</timeServer><ntpOffset>-90000000000s</ntpOffset>"
        "<timeout>15</timeout></action>");
    ASSERT_NE(config, nullptr);
    const auto& actions = config->actions();
    ASSERT_EQ(actions.size(), 5u);
    auto remove = std::dynamic_pointer_cast<ZVRemoveSSIDAction>(actions[0]);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->ssidName(), "Guest");
    EXPECT_EQ(remove->removeActionType(), 2);
    EXPECT_EQ(remove->minimumVersion(), "1.0");
    EXPECT_EQ(actions[1]->className(), "ZVAddWLANAction");
    // The document's value replaces the 2 that this type starts with.
    EXPECT_EQ(actions[2]->failAction(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVConnectAction>(actions[3])->checkForIP());
    auto timeCheck = std::dynamic_pointer_cast<ZVTimeCheckAction>(actions[4]);
    ASSERT_NE(timeCheck, nullptr);
    EXPECT_EQ(timeCheck->timeServerURL(), "time.example");
    // The trailing "s" is dropped, and the number is far below the 32-bit minimum of about -2.1
    // billion, so the field has to be 64 bits wide.
    EXPECT_EQ(timeCheck->ntpOffet(), -90000000000LL);
    EXPECT_EQ(timeCheck->timeOut(), 15);
}

TEST_F(ZVActionParserTests, RefusedPayloadIsSkippedWithoutTouchingTheActionsBuffer) {
    // "credentials" is refused by a remove-SSID action: its content (with its own <name>) never
    // reaches the action, and the action's buffer around it is neither fed nor emptied.
    auto config = parseConfiguration(
        "<action type=\"16\"><name>A<credentials><name>B</name><UUID>u</UUID></credentials>D</name></action>"
        "<action type=\"16\"><name>A<unknown>B</unknown>D</name></action>");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->actions().size(), 2u);
    // The buffer holds "A" when the refused element starts, is left alone until it ends, and then
    // takes "D". Had the inner <name> been read, "B" would show up here.
    EXPECT_EQ(std::dynamic_pointer_cast<ZVRemoveSSIDAction>(config->actions()[0])->ssidName(), "AD");
    // An element without a reader is transparent, and its end tag empties the buffer.
    EXPECT_EQ(std::dynamic_pointer_cast<ZVRemoveSSIDAction>(config->actions()[1])->ssidName(), "D");
}

TEST_F(ZVActionParserTests, CredentialsAreListedInDocumentOrderAndPreAuthIsKeptByAnyAction) {
    // The second action is of a kind without credentials and its <preAuth> has no URL; it is still
    // kept.
    auto config = parseConfiguration(
        "<action type=\"23\"><credentials><UUID>one</UUID></credentials><credentials type=\"3\"><UUID>two</UUID>"
        "</credentials><preAuth><enable>true</enable><URL>https://pre.example/a</URL></preAuth></action>"
        "<action type=\"4\"><preAuth><enable>true</enable></preAuth></action>");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->actions().size(), 2u);
    auto credentialsAction = std::dynamic_pointer_cast<ZVCredentialsAction>(config->actions()[0]);
    // The list itself can be absent, so it is tested before it is dereferenced.
    ASSERT_TRUE(credentialsAction && credentialsAction->credentials());
    const auto& list = *credentialsAction->credentials();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->uuid(), "one");
    EXPECT_EQ(list[1]->uuid(), "two");
    // The attribute type="3" maps to this constant.
    EXPECT_EQ(list[1]->type(), ZVCredentialTypePreSharedKey);
    ASSERT_NE(credentialsAction->preAuth(), nullptr);
    EXPECT_EQ(credentialsAction->preAuth()->preauthURL(), "https://pre.example/a");
    EXPECT_NE(config->actions()[1]->preAuth(), nullptr);
}

TEST_F(ZVActionParserTests, EveryActionGetsItsOwnIdentifier) {
    // Both actions have the same type, so an identifier derived from the type alone would fail.
    auto first = ZVActionFactory::actionWithType(4);
    auto second = ZVActionFactory::actionWithType(4);
    EXPECT_NE(first->identifier(), second->identifier());
    EXPECT_EQ(first->identifier().size(), 36u);
}

// A start tag of the reader's own element inside its element begins a new object of its own: a
// nested action is an action of its own kind and its end tag ends it (not the outer action, whose
// object is left unfinished); reading goes on with the next action as usual.
TEST_F(ZVActionParserTests, ANestedActionIsItsOwnActionAndItsEndTagEndsIt) {
    auto config = parseConfiguration(
        "<action type=\"16\"><name>Outer</name>"
        "<action type=\"4\"><enable>true</enable></action>"
        "<failAction>1</failAction></action>"
        "<action type=\"12\"><checkForIP>true</checkForIP></action>");
    ASSERT_NE(config, nullptr);
    // The nested type 4 action and the later type 12 action. The outer one would make three, but
    // the first </action> closes the nested action, and the second has no open action left to add.
    ASSERT_EQ(config->actions().size(), 2u);
    auto enable = std::dynamic_pointer_cast<ZVEnableWLANAction>(config->actions()[0]);
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->type(), 4);
    EXPECT_TRUE(enable->enable());
    EXPECT_EQ(enable->failAction(), 0);  // the outer action's element after the nested end is not its
    auto connect = std::dynamic_pointer_cast<ZVConnectAction>(config->actions()[1]);
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->checkForIP());
    // The outer action is logged when its start tag is read, so it appears in the log though not
    // in the list.
    EXPECT_TRUE(logContains("_INFO::Parsing action with type 16"));
    EXPECT_TRUE(logContains("_INFO::Parsing action with type 4"));
}

TEST_F(ZVActionParserTests, NestedCredentialsAreCredentialsOfTheirOwn) {
    auto config = parseConfiguration(
        "<action type=\"23\"><credentials type=\"1\"><UUID>A</UUID>"
        "<credentials type=\"3\"><UUID>B</UUID></credentials></credentials></action>");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->actions().size(), 1u);
    auto action = std::dynamic_pointer_cast<ZVCredentialsAction>(config->actions()[0]);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->credentials());
    // The inner </credentials> completes B and the outer one adds nothing, so A is missing from
    // the list.
    ASSERT_EQ(action->credentials()->size(), 1u);
    // The type comes from the inner start tag; 1 here would mean that the outer object had been
    // reused.
    EXPECT_EQ((*action->credentials())[0]->type(), 3u);
    EXPECT_EQ((*action->credentials())[0]->uuid(), std::optional<std::string>("B"));
}
