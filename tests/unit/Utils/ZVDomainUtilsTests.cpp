/*
 * Checks how ZVDomainUtils learns the directory domain, node, machine account and machine password
 * from a simulated Mac. A test binds the machine, asks the question, then counts or inspects the
 * logged calls of dsconfigad, dscl and security. Answers are cached for the whole process, so
 * SetUp and TearDown both reset the caches, along with the authorization state and the prompt
 * handler. A password lookup needs the node name first, then administrator rights, then the item
 * stored in the system keychain.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SimMacFixture.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/ZVDomainUtils.h"
#include "Utils/ZVUtils.h"
#include "platform/Authorization.h"
#include "platform/Keychain.h"

using namespace platform;

namespace {

// Holds a space, both kinds of quote and a double quote as its last character, so any quoting or
// trimming on the way shows up in the result.
const std::string kPassword = "M4chine 'pw' \"quoted\"";

class ZVDomainUtilsTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVDomainUtils::resetCachesForTesting();
        ZVAuthorizationManager::resetForTesting();
        answerAdministratorPrompt(true);
    }
    void TearDown() override {
        // The handler is removed and the state reset before the base class tears down the machine,
        // so the next test does not inherit this one's answer.
        Authorization::setPromptHandler({});
        ZVAuthorizationManager::resetForTesting();
        ZVDomainUtils::resetCachesForTesting();
        SimMacFixture::TearDown();
    }

    void answerAdministratorPrompt(bool allow) {
        // The flag is captured by value because the handler is called long after this function has
        // returned.
        Authorization::setPromptHandler([allow](const Authorization::PromptRequest& request)
                                            -> std::optional<Authorization::Credentials> {
            if (!allow) return std::nullopt;
            return Authorization::Credentials{request.defaultUserName, "vantrel"};
        });
    }

    // Writes the whole directory entry, replacing what was there, and by default stores the
    // machine account under "/Active Directory/" plus the node. Tests that pass false have no such
    // item or add their own. A failing ASSERT here leaves only this helper, not the test that
    // called it.
    void bind(const std::string& node, bool withMachineAccount = true) {
        editMachine([&](nlohmann::json& m) {
            m["directory"] = {{"domain", "corp.example.com"}, {"node", node}, {"computerAccount", "MYMAC$"}};
        });
        if (!withMachineAccount) return;
        KeychainGenericPassword item;
        item.service = "/Active Directory/" + node;
        item.account = "MYMAC$";
        ASSERT_EQ(Keychain::system()->addGenericPassword(item, kPassword, false), 0);
    }

    size_t callsOf(const std::string& tool) const {
        size_t n = 0;
        // The comparison counts as 1 or 0, so the sum is the number of matching calls.
        for (const auto& call : toolCalls()) n += call["tool"] == tool;
        return n;
    }
};

TEST_F(ZVDomainUtilsTest, AnUnboundComputerIsAskedOnlyOnce) {
    EXPECT_EQ(ZVDomainUtils::connectedDomain(), std::nullopt);
    EXPECT_EQ(ZVDomainUtils::connectedDomain(), std::nullopt);
    // Two questions but one call: "not bound" is remembered just like a real domain name.
    EXPECT_EQ(callsOf("dsconfigad"), 1u);
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), std::nullopt);
    EXPECT_EQ(ZVDomainUtils::domainMachinePasswordAccount(), std::nullopt);
    // Without a node there is no service name to search for, so the keychain tool is not started.
    EXPECT_EQ(callsOf("security"), 0u);
}

TEST_F(ZVDomainUtilsTest, ABoundComputerKeepsItsFirstAnswerForTheRun) {
    bind("CORP");
    EXPECT_EQ(ZVDomainUtils::connectedDomain(), "corp.example.com");
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), "CORP");
    // The machine is unbound after the first answers, yet both values stay as they were, with one
    // dsconfigad and one dscl call in total.
    editMachine([](nlohmann::json& m) { m["directory"] = {{"domain", nullptr}, {"node", nullptr}}; });
    EXPECT_EQ(ZVDomainUtils::connectedDomain(), "corp.example.com");
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), "CORP");
    EXPECT_EQ(callsOf("dsconfigad"), 1u);
    EXPECT_EQ(callsOf("dscl"), 1u);
}

TEST_F(ZVDomainUtilsTest, ADirectoryServiceErrorIsNilAndAskedAgain) {
    editMachine([](nlohmann::json& m) { m["directory"]["dsError"] = "-14009 (eDSUnknownNodeName)"; });
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), std::nullopt);
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), std::nullopt);
    // A failed lookup is not remembered, unlike the "not bound" answer of dsconfigad, so each
    // question starts dscl again.
    EXPECT_EQ(callsOf("dscl"), 2u);
    // Binding replaces the directory entry and with it the dsError set above, so the next question
    // succeeds without a cache reset.
    bind("CORP", false);
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), "CORP");
}

TEST_F(ZVDomainUtilsTest, MachinePasswordFromLionOnIsTheWholeOutputOfTheRootScript) {
    bind("CORP");
    std::string account;
    EXPECT_EQ(ZVDomainUtils::domainMachinePasswordAccount(&account), kPassword);
    EXPECT_EQ(account, "MYMAC$");
    auto calls = toolCalls();
    ASSERT_FALSE(calls.empty());
    // With -w the tool prints just the password, so the output needs no parsing and the final
    // double quote survives.
    EXPECT_EQ(calls.back()["argv"], nlohmann::json({"security", "find-generic-password", "-ws", "/Active Directory/CORP",
                                                    "/Library/Keychains/System.keychain"}));
    EXPECT_TRUE(calls.back()["privileged"].get<bool>());
    EXPECT_FALSE(logContains("M4chine"));
}

TEST_F(ZVDomainUtilsTest, MachinePasswordBeforeLionIsTheTextAfterPasswordWithoutQuotes) {
    // 10.6 is the last system before Lion (10.7), which selects the older -g form of the command.
    setOSVersion(10, 6, 8);
    bind("CORP");
    // Quotes are stripped from both ends of the printed text, so the password's own closing quote
    // goes as well, while the quote before "quoted" stays because it is inside.
    EXPECT_EQ(ZVDomainUtils::domainMachinePasswordAccount(), "M4chine 'pw' \"quoted");
    EXPECT_EQ(toolCalls().back()["argv"][2], "-gs");
}

TEST_F(ZVDomainUtilsTest, ARefusedAdministratorPromptGivesNoPassword) {
    bind("CORP");
    // Replaces the consenting handler that SetUp installed.
    answerAdministratorPrompt(false);
    EXPECT_EQ(ZVDomainUtils::domainMachinePasswordAccount(), std::nullopt);
    // The last logged tool ran without root's rights, so the refusal did not lead to a privileged
    // call.
    EXPECT_FALSE(toolCalls().back()["privileged"].get<bool>());
}

TEST_F(ZVDomainUtilsTest, ANodeNameWithQuotesAndCommandsStaysOneWord) {
    std::string marker = (root() / "pwned").string();
    // The apostrophe would end a single-quoted shell word, and after it both forms of command
    // substitution would create the marker file.
    std::string node = "O'Brien $(touch " + marker + ") `touch " + marker + "`";
    bind(node);
    EXPECT_EQ(ZVDomainUtils::domainMachinePasswordAccount(), kPassword);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(toolCalls().back()["argv"][3], "/Active Directory/" + node);
}

TEST_F(ZVDomainUtilsTest, MachineAccountNameIsLookedUpOnlyWithAnOutParameter) {
    bind("CORP", false);
    // Without an out parameter there is nowhere to put a name, so no search is made and no failure
    // is logged.
    ZVDomainUtils::domainMachineAccountName(nullptr);
    EXPECT_FALSE(logContains("domainMachineAccountName"));
    std::string account = "unchanged";
    ZVDomainUtils::domainMachineAccountName(&account);
    // A failed search leaves the caller's string as it was, so callers must not take a filled
    // string as proof of success.
    EXPECT_EQ(account, "unchanged");
    EXPECT_TRUE(logContains("+[ZVDomainUtils domainMachineAccountName:]: The specified item could not be found"));

    KeychainGenericPassword item;
    item.service = "/Active Directory/CORP";
    item.account = "MYMAC$";
    ASSERT_EQ(Keychain::system()->addGenericPassword(item, kPassword, false), 0);
    // The same call now succeeds, so the earlier failure was not remembered.
    ZVDomainUtils::domainMachineAccountName(&account);
    EXPECT_EQ(account, "MYMAC$");
}

TEST_F(ZVDomainUtilsTest, MachineAccountNameIsSearchedInTheLoginKeychainFirstThenTheSystemKeychain) {
    bind("CORP", false);
    KeychainGenericPassword item;
    item.service = "/Active Directory/CORP";

    item.account = "SYSTEM$";
    ASSERT_EQ(Keychain::system()->addGenericPassword(item, kPassword, false), 0);
    std::string account;
    ZVDomainUtils::domainMachineAccountName(&account);
    EXPECT_EQ(account, "SYSTEM$");

    // An item of the login keychain comes first in the default search list.
    item.account = "LOGIN$";
    // Added after the system item but found before it, so the order of the keychains decides and
    // not the order of adding.
    ASSERT_EQ(Keychain::login()->addGenericPassword(item, kPassword, false), 0);
    ZVDomainUtils::domainMachineAccountName(&account);
    EXPECT_EQ(account, "LOGIN$");
}

// The fixture forgets the directory answers between tests: a bound computer's answer of one test
// does not leak into the next test on an unbound one.
TEST_F(ZVDomainUtilsTest, TheFixtureForgetsTheDirectoryCachesBetweenTests) {
    bind("CORP", false);
    ASSERT_EQ(ZVDomainUtils::connectedDomainCustom(), std::optional<std::string>("CORP"));
    // The base class versions are called by name because this class's own SetUp and TearDown reset
    // the caches themselves and would hide whether SimMacFixture does.
    SimMacFixture::TearDown();
    SimMacFixture::SetUp();  // a fresh, unbound machine
    EXPECT_EQ(ZVDomainUtils::connectedDomainCustom(), std::nullopt);
    // One dscl call shows that the new machine was really asked; an answer left in the cache would
    // give zero.
    EXPECT_EQ(callsOf("dscl"), 1u);
}

}  // namespace
