/*
 * Checks that the antivirus check looks up application identifiers through osascript and turns the
 * result into success or error 802. actionWith builds the nested action, run carries it out to its
 * end, and the simulated Mac supplies the installed applications and a log of tool calls. The
 * tests read that log as closely as the error, because it shows which lookups ran and with which
 * arguments.
 */
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include <fstream>

#include "InstalledApplications.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/SysCheck/ZVAntivirus.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"
#include "OperationRunSupport.h"
#include "SimMacFixture.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"

using nlohmann::json;

class ZVSysCheckActionOperationTests : public SimMacFixture {
protected:
    // The product name is added in every case, while the identifiers come from packageNames.
    // Passing false for withAntiviruses leaves the antivirus object out altogether, which is a
    // different case from an empty identifier list: the first passes, the second fails.
    std::shared_ptr<ZVSysCheckAction> actionWith(std::vector<std::string> packageNames, bool enable = true,
                                                 bool withAntiviruses = true) {
        auto antivirus = std::make_shared<ZVAntivirus>();
        antivirus->addAntivirusName("Shield Antivirus");
        for (auto& name : packageNames) antivirus->addPackageName(name);
        auto check = std::make_shared<ZVCheck>();
        if (withAntiviruses) check->setAntivirus(antivirus);
        auto sysCheck = std::make_shared<ZVSysCheck>();
        sysCheck->setEnable(enable);
        sysCheck->setCheck(check);
        auto action = std::make_shared<ZVSysCheckAction>();
        action->addSysChecks(sysCheck);
        return action;
    }
    // Returns the operation and not just its error, so a test can also look at
    // sysCheckActionGlobal.
    std::shared_ptr<ZVSysCheckActionOperation> run(const std::shared_ptr<ZVSysCheckAction>& action) {
        auto operation = std::make_shared<ZVSysCheckActionOperation>();
        operation->setAction(action);
        EXPECT_TRUE(runOperationToEnd(operation));
        return operation;
    }
    // The literal is expected with its double quotes already in place, because they belong to the
    // AppleScript statement.
    static json lookup(const std::string& literal) { return json({"osascript", "-e", "id of application " + literal}); }
};

TEST_F(ZVSysCheckActionOperationTests, DisabledCheckPassesWithoutRunningAnything) {
    auto action = actionWith({"com.shield.app"}, false);
    // "com.shield.app" is not installed in this test, so the check can only pass by being skipped.
    auto operation = run(action);
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_TRUE(toolCalls().empty());
    // Compares pointers: the operation hands back the same action object, even for a disabled
    // check.
    EXPECT_EQ(operation->sysCheckActionGlobal(), action);
}

TEST_F(ZVSysCheckActionOperationTests, CheckWithoutAntivirusListPasses) {
    EXPECT_EQ(run(actionWith({}, true, false))->error(), nullptr);
    // An action with no checks at all passes as well.
    EXPECT_EQ(run(std::make_shared<ZVSysCheckAction>())->error(), nullptr);
    EXPECT_TRUE(toolCalls().empty());
}

TEST_F(ZVSysCheckActionOperationTests, TriesEveryIdentifierAndPassesWhenOneIsInstalled) {
    simmac::addInstalledApplication({"Shield", "com.shield.app", "/Applications/Shield.app"});
    auto operation = run(actionWith({"com.missing.av", "com.shield.app", "com.other.av"}));
    EXPECT_EQ(operation->error(), nullptr);
    // The third identifier is still looked up after the second was found, so the search does not
    // stop at the first hit.
    EXPECT_EQ(argvOf(toolCalls(), "osascript"),
              (std::vector<json>{lookup("\"com.missing.av\""), lookup("\"com.shield.app\""), lookup("\"com.other.av\"")}));
    // The failed first lookup does not spoil the result, since one success is enough.
    EXPECT_EQ(toolCalls()[0]["status"], 1);
    EXPECT_EQ(toolCalls()[1]["status"], 0);
}

TEST_F(ZVSysCheckActionOperationTests, MissingAntivirusFailsWith802InTheTextOfTheOSVersion) {
    struct Case {
        int minor;
        const char* message;
    };
    // Only the first letter of the message differs: lower case on 10.6, upper case on 10.7 and
    // 10.14.
    for (const Case& c : {Case{14, "Configured Antivirus cannot be found"}, Case{7, "Configured Antivirus cannot be found"},
                          Case{6, "configured Antivirus cannot be found"}}) {
        setOSVersion(10, c.minor);
        auto error = run(actionWith({"com.missing.av"}))->error();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVAntivirusCheckErrorDomain");
        EXPECT_EQ(error->code, 802);
        EXPECT_EQ(error->userInfo, (std::map<std::string, std::string>{{"message", c.message}})) << "10." << c.minor;
    }
    // Product names alone are never looked for.
    auto error = run(actionWith({}))->error();
    // The antivirus object exists here but has no identifiers, so nothing can be found and the
    // check fails. The version is still 10.6 from the last round, so the message text is left out
    // of the comparison.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 802);
}

TEST_F(ZVSysCheckActionOperationTests, HostileIdentifiersReachOsascriptAsOneStringAndRunNothingElse) {
    const std::vector<std::string> hostile = {"com.x'; id; echo '", "$(id)", "`id`", "com.\"a\"\\b", "com.x\nid",
                                              "com.x\rid", "two words"};
    for (const auto& identifier : hostile) {
        // Empties the call log, so the count below covers this identifier alone.
        std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);
        // The identifier as given is what the lookup finds: it arrived unchanged.
        editMachine([](json& m) { m["applications"] = json::array(); });
        simmac::addInstalledApplication({"Hostile", identifier, "/Applications/Hostile.app"});
        auto operation = run(actionWith({identifier}));
        EXPECT_EQ(operation->error(), nullptr) << identifier;
        // Had part of an identifier run as a command, such as id, its name would be expected in
        // this list next to osascript.
        EXPECT_EQ(toolNames(toolCalls()), std::vector<std::string>{"osascript"}) << identifier;
        auto calls = argvOf(toolCalls(), "osascript");
        ASSERT_EQ(calls.size(), 1u);
        // Index 2 is the statement that follows "osascript" and "-e".
        EXPECT_EQ(calls[0][2], "id of application " + ZVCommandLineScript::appleScriptStringLiteral(identifier));
    }
}

TEST_F(ZVSysCheckActionOperationTests, LookupScriptQuotesTheStatementAsOneShellWord) {
    // The name is quoted twice. AppleScript quoting turns it's into "it's", then the shell quoting
    // closes the single-quoted word at the apostrophe, adds an escaped one and opens the word
    // again, which gives '\'' in the script.
    EXPECT_EQ(ZVSysCheckActionOperation::applicationLookupScript("it's"),
              "osascript -e 'id of application \"it'\\''s\"' 2>/dev/null || echo \"ERROR: Application with specified "
              "name not found: $1\" >&2\n");
}
