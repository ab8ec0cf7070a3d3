/*
 * Tests the reader that turns offline elements into system checks on a system check action, with
 * nested antivirus lists and remediation data. Small helpers wrap the XML in an action, run the
 * reader under a recording host and fetch the first check. The cases concentrate on where the
 * reader stops, because one that misses its end tag would swallow whatever follows in the
 * document. The last test repeats that concern with the full configuration parser.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVReportAction.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Parser/SysCheck/ZVSysCheckParser.h"
#include "Model/SysCheck/ZVAntivirus.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVRemediationActionSysCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"
#include "ModelTestSupport.h"
#include "ZVPayloadReaderHost.h"

namespace {

// Keeps the action and the host together, so a test can check both what was stored and which end
// tags came back.
struct Read {
    std::shared_ptr<ZVSysCheckAction> action = std::make_shared<ZVSysCheckAction>();
    std::shared_ptr<ZVPayloadReaderHost> host;
};

// The content may hold several offline elements; each gets a new reader over the same action, so
// their checks collect in one list.
Read readOffline(const std::string& actionContent) {
    Read read;
    read.host = ZVParsePayload<ZVSysCheckParser>("<action>" + actionContent + "</action>", "offline", read.action);
    return read;
}

// Null stands for a missing list, an empty list or an entry without a check, so callers must test
// the result before using it.
std::shared_ptr<ZVCheck> firstCheck(const Read& read) {
    if (!read.action->sysChecks() || read.action->sysChecks()->empty()) return nullptr;
    return read.action->sysChecks()->front()->check();
}

}  // namespace

TEST(ZVSysCheckParser, ReadsCheckAntivirusesAndRemediation) {
    auto read = readOffline(
        "<offline><enable> TRUE\n</enable><check type=\"3\"><allowSkipping>true</allowSkipping>"
        "<Antiviruses>"
        "<Antivirus><AntivirusName>Shield</AntivirusName><PackageName>com.shield.app</PackageName></Antivirus>"
        "<Antivirus><AntivirusName>Guard</AntivirusName><PackageName>com.guard.app</PackageName></Antivirus>"
        "</Antiviruses>"
        "<remediationActions>"
        "<remediationAction type=\"2\"><url>http://first.example</url><message>Install one</message></remediationAction>"
        "<remediationAction type=\"1\"><url>http://second.example</url></remediationAction>"
        "</remediationActions>"
        "</check></offline>");
    ASSERT_TRUE(read.action->sysChecks());
    ASSERT_EQ(read.action->sysChecks()->size(), 1u);
    // The flag is written in capitals with whitespace around it and still counts as true.
    EXPECT_TRUE(read.action->sysChecks()->front()->enable());
    auto check = firstCheck(read);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->type(), 3);
    EXPECT_TRUE(check->allowSkipping());
    ASSERT_TRUE(check->antivirus());
    // Names and packages are kept in two separate lists. Here the same index belongs to the same
    // product, because each entry has both.
    EXPECT_EQ(check->antivirus()->antivirusName(), (std::vector<std::string>{"Shield", "Guard"}));
    EXPECT_EQ(check->antivirus()->packageName(), (std::vector<std::string>{"com.shield.app", "com.guard.app"}));
    ASSERT_TRUE(check->remediationAction());
    // Both remediation actions go into one object: types are collected in order, while url and
    // message are single values. The second url replaces the first, but the message stays "Install
    // one" because the second action has none.
    EXPECT_EQ(check->remediationAction()->type(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(check->remediationAction()->url(), "http://second.example");
    EXPECT_EQ(check->remediationAction()->message(), "Install one");
    // The offline end tag is consumed by the reader, so only the outer element's tag reaches the
    // host.
    EXPECT_EQ(read.host->endTags, (std::vector<std::string>{"action"}));
}

// Three offline elements cover three cases: "yes" does not count as true, a check may come before
// its enable element, and an empty element still adds an entry.
TEST(ZVSysCheckParser, EnableReadingAndCheckBeforeEnable) {
    auto read = readOffline(
        "<offline><check><allowSkipping>yes</allowSkipping></check><enable>yes</enable></offline>"
        "<offline><check type=\"x\"/><enable>true</enable></offline>"
        "<offline/>");
    ASSERT_TRUE(read.action->sysChecks());
    const auto& checks = *read.action->sysChecks();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_FALSE(checks[0]->enable());
    ASSERT_TRUE(checks[0]->check());
    EXPECT_FALSE(checks[0]->check()->allowSkipping());
    // Without the wrapper element no antivirus object is created, so this is null rather than an
    // object with empty lists.
    EXPECT_EQ(checks[0]->check()->antivirus(), nullptr);
    EXPECT_TRUE(checks[1]->enable()) << "a check standing before enable still belongs to the same system check";
    ASSERT_TRUE(checks[1]->check());
    // A type that is not a number reads as 0.
    EXPECT_EQ(checks[1]->check()->type(), 0);
    EXPECT_FALSE(checks[2]->enable());
    EXPECT_EQ(checks[2]->check(), nullptr);
}

// The wrapper creates the antivirus object even though no name follows. Since empty elements add
// nothing, the two lists can differ in length, here one package and no names, and an index then no
// longer pairs them.
TEST(ZVSysCheckParser, EmptyNameElementsAddNoNames) {
    auto read = readOffline(
        "<offline><check><Antiviruses><Antivirus><PackageName/><AntivirusName/>"
        "<PackageName>com.a</PackageName></Antivirus></Antiviruses></check></offline>");
    auto check = firstCheck(read);
    ASSERT_TRUE(check && check->antivirus());
    EXPECT_EQ(check->antivirus()->packageName(), (std::vector<std::string>{"com.a"}));
    EXPECT_TRUE(check->antivirus()->antivirusName().empty());
}

// Items without their wrapper: the check keeps no list, but the rest of the check and of the
// document is still read (the reader stops at the enclosing element's end).
TEST(ZVSysCheckParser, ItemsWithoutWrapperDoNotSwallowTheRestOfTheDocument) {
    // The first part has an antivirus outside its wrapper, the second a remediation action outside
    // its own. Each is followed by content that must still be read.
    auto read = readOffline(
        "<offline><check><Antivirus><PackageName>com.a</PackageName></Antivirus></check>"
        "<enable>true</enable></offline>"
        "<offline><check><remediationAction type=\"1\"><url>u</url></remediationAction></check></offline>"
        "<after/>");
    ASSERT_TRUE(read.action->sysChecks());
    const auto& checks = *read.action->sysChecks();
    ASSERT_EQ(checks.size(), 2u);
    ASSERT_TRUE(checks[0]->check());
    EXPECT_EQ(checks[0]->check()->antivirus(), nullptr);
    // This element comes after the unwrapped item, so true shows that the reader found its way
    // back to the offline level.
    EXPECT_TRUE(checks[0]->enable());
    ASSERT_TRUE(checks[1]->check());
    EXPECT_EQ(checks[1]->check()->remediationAction(), nullptr);
    // The trailing element reaches the host only if both offline elements were closed at the right
    // depth.
    EXPECT_EQ(read.host->endTags, (std::vector<std::string>{"after", "action"}));
}

// A report action has no place for system checks, yet the element must be consumed completely so
// that the host sees just what follows it.
TEST(ZVSysCheckParser, OfflineInAnotherActionKindIsSkipped) {
    auto report = std::make_shared<ZVReportAction>();
    auto host = ZVParsePayload<ZVSysCheckParser>(
        "<action><offline><enable>true</enable></offline><after/></action>", "offline", report);
    EXPECT_EQ(host->endTags, (std::vector<std::string>{"after", "action"}));
}

TEST(ZVSysCheckParser, InADocumentAnUnwrappedAntivirusDoesNotLoseLaterActions) {
    // The unwrapped antivirus sits inside the first action, with another element behind it and a
    // whole second action after that.
    auto configuration = parseConfiguration(
        "<action type=\"21\"><offline><check><Antivirus><PackageName>com.a</PackageName></Antivirus></check>"
        "</offline><failAction>1</failAction></action>"
        "<action type=\"4\"><enable>true</enable></action>");
    ASSERT_TRUE(configuration);
    // One action instead of two would mean that the first had run on into the second.
    ASSERT_EQ(configuration->actions().size(), 2u);
    auto sysCheck = std::dynamic_pointer_cast<ZVSysCheckAction>(configuration->actions()[0]);
    ASSERT_TRUE(sysCheck && sysCheck->sysChecks());
    // Read after the offline element, so the value shows that the action's own reader took over
    // again.
    EXPECT_EQ(sysCheck->failAction(), 1);
    ASSERT_TRUE(sysCheck->sysChecks()->front()->check());
    EXPECT_EQ(sysCheck->sysChecks()->front()->check()->antivirus(), nullptr);
}
