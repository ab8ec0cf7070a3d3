/*
 * Runs the time check on a simulated Mac and judges it from outside: by the error it ends with,
 * the tool calls and password prompts the machine recorded, the log and the time settings left
 * behind. A test first writes the machine's settings, then check() runs one operation to its end
 * and returns its error, where null means the clock counts as synced. The resync tests use a
 * second, fresh operation that is given no action, so the server it sets has to come from state
 * the earlier check left in the process. That is why a check comes before each resync.
 */
#include <fstream>

#include "ActionOperations/ZVTimeCheckActionOperation.h"
#include "Model/Actions/ZVTimeCheckAction.h"
#include "OperationRunSupport.h"
#include "Machine.h"
#include "SimMacFixture.h"

using nlohmann::json;

class ZVTimeCheckActionOperationTests : public SimMacFixture {
protected:
    // The right password is the default answer, so privileged calls go through. Tests about a
    // refused or wrong password replace the answer later, after any check that still has to
    // succeed.
    void SetUp() override {
        SimMacFixture::SetUp();
        answerAdminPrompt(kAdminPassword);
    }
    // Replaces the whole "time" entry rather than merging into it, so exactly these two keys exist
    // afterwards. Tests that compare timeSettings() with a complete object depend on that.
    void setTime(const std::string& server, bool on) {
        editMachine([&](json& m) { m["time"] = {{"networkTimeServer", server}, {"usingNetworkTime", on}}; });
    }
    // The end of the run is checked with EXPECT, not ASSERT, because the helper has to return a
    // value. An operation that doesn't end is recorded as a failure and its error is still handed
    // back.
    ZVErrorPtr check(const std::optional<std::string>& configured) {
        auto action = std::make_shared<ZVTimeCheckAction>();
        action->setTimeServerURL(configured);
        auto operation = std::make_shared<ZVTimeCheckActionOperation>();
        operation->setAction(action);
        EXPECT_TRUE(runOperationToEnd(operation));
        return operation->error();
    }
    // The ASSERT leaves only this helper: a null error is recorded as a failure and not
    // dereferenced, but the calling test goes on with its next line.
    static void expectNotSynced(const ZVErrorPtr& error) {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVTimeCheckErrorDomain");
        EXPECT_EQ(error->code, 801);
        EXPECT_EQ(error->userInfo, (std::map<std::string, std::string>{
                                       {"message", "Local Time Not Synced With NTP Server Time"},
                                       {"action", "TimeCheckAction"}}));
    }
    static json timeSettings() { return simmac::machine()["time"]; }
    // Keeps the recorded order, so comparing the result with a list also checks which command ran
    // first.
    std::vector<json> privilegedCalls() {
        std::vector<json> argv;
        for (const auto& call : toolCalls())
            if (call["privileged"]) argv.push_back(call["argv"]);
        return argv;
    }
};

TEST_F(ZVTimeCheckActionOperationTests, FromHighSierraTheServerAndNetworkTimeDecide) {
    struct Case {
        const char* server;
        bool on;
        bool passes;
    };
    // Both conditions have to hold. The second case has the right server with network time off,
    // the third has network time on with another server, and each one alone is enough to fail the
    // check.
    for (const Case& c : {Case{"ntp.tornvale.example", true, true}, Case{"ntp.tornvale.example", false, false},
                          Case{"time.apple.com", true, false}}) {
        // Empties the call record so that the counts below cover this round only. The prompt count
        // isn't affected and adds up over the loop.
        std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);
        setTime(c.server, c.on);
        ZVErrorPtr error = check("ntp.tornvale.example");
        if (c.passes)
            EXPECT_EQ(error, nullptr) << c.server << " " << c.on;
        else
            expectNotSynced(error);
        EXPECT_EQ(toolCalls().size(), 2u) << "no ntpq from 10.13";
        EXPECT_EQ(privilegedCalls(), (std::vector<json>{{"systemsetup", "-getnetworktimeserver"},
                                                        {"systemsetup", "-getusingnetworktime"}}));
    }
    // Three rounds with two privileged commands each give 3 prompts, not 6: one password answer
    // has to cover both reads of a check.
    EXPECT_EQ(adminPromptCount(), 3);
}

TEST_F(ZVTimeCheckActionOperationTests, BeforeHighSierraNtpqMustListPeersFirst) {
    setOSVersion(10, 12, 6);
    setTime("ntp.tornvale.example", true);
    EXPECT_EQ(check("ntp.tornvale.example"), nullptr);
    auto calls = toolCalls();
    // Stops the test here if the count is off, since the lines below index into the list. The
    // order matters too: ntpq runs unprivileged, and the password is needed only once it has
    // listed peers.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["argv"], json({"ntpq", "-p"}));
    EXPECT_FALSE(calls[0]["privileged"]);
    EXPECT_EQ(calls[1]["argv"], json({"systemsetup", "-getnetworktimeserver"}));
    EXPECT_TRUE(calls[1]["privileged"]);
    EXPECT_TRUE(logContains("Script Output is      remote           refid"));

    // Network time stays on, so ntpq still lists peers and the failure can only come from
    // comparing the servers.
    setTime("time.apple.com", true);
    expectNotSynced(check("ntp.tornvale.example"));
}

TEST_F(ZVTimeCheckActionOperationTests, BeforeHighSierraNoPeersFailsWithoutAskingForThePassword) {
    setOSVersion(10, 12, 6);
    setTime("ntp.tornvale.example", false);
    expectNotSynced(check("ntp.tornvale.example"));
    // The server matches here, but with network time off ntpq lists no peers. The check ends at
    // that point, before systemsetup, which is the step that would prompt.
    EXPECT_EQ(adminPromptCount(), 0);
    EXPECT_EQ(toolNames(toolCalls()), std::vector<std::string>{"ntpq"});
    EXPECT_TRUE(logContains("Script Output is "));
}

TEST_F(ZVTimeCheckActionOperationTests, SettingsThatCannotBeReadPass) {
    // Both settings are wrong on purpose: had they been read, the check would fail. A null error
    // therefore shows that a refused prompt counts as a pass.
    setTime("time.apple.com", false);
    answerAdminPrompt(std::nullopt);
    EXPECT_EQ(check("ntp.tornvale.example"), nullptr);
    EXPECT_EQ(adminPromptCount(), 1);
    EXPECT_TRUE(toolCalls().empty());
}

TEST_F(ZVTimeCheckActionOperationTests, ResyncSetsTheServerOfTheLastCheckAndTurnsNetworkTimeOn) {
    setTime("time.apple.com", false);
    expectNotSynced(check("ntp.tornvale.example"));
    // Drops the two reads made by the check, leaving only the resync's own commands to compare.
    std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);

    ZVTimeCheckActionOperation fresh;
    // The result is inverted from what the name suggests: false means the commands ran, true means
    // there was an error.
    EXPECT_FALSE(fresh.executeTimeSyncOperation());
    EXPECT_EQ(privilegedCalls(), (std::vector<json>{{"systemsetup", "-setnetworktimeserver", "ntp.tornvale.example"},
                                                    {"systemsetup", "-setusingnetworktime", "on"}}));
    EXPECT_EQ(timeSettings(), json({{"networkTimeServer", "ntp.tornvale.example"}, {"usingNetworkTime", true}}));
    EXPECT_TRUE(logContains(
        "output result after systemsetup setNetworkTimeServer: ntp.tornvale.example\rsetUsingNetworkTime: On"));
    EXPECT_EQ(check("ntp.tornvale.example"), nullptr);
}

TEST_F(ZVTimeCheckActionOperationTests, ResyncRefusedAtThePasswordPromptAnswersYes) {
    setTime("time.apple.com", false);
    check("ntp.tornvale.example");
    // Has to follow the check, which needs the password for its own reads. The check's outcome is
    // ignored; it is run to leave its server behind for the resync.
    answerAdminPrompt(std::nullopt);
    ZVTimeCheckActionOperation fresh;
    EXPECT_TRUE(fresh.executeTimeSyncOperation());
    EXPECT_TRUE(logContains("Error Executing systemsetup command: The administrator password is required to do this."));
    EXPECT_EQ(timeSettings(), json({{"networkTimeServer", "time.apple.com"}, {"usingNetworkTime", false}}));
}

TEST_F(ZVTimeCheckActionOperationTests, ResyncFailureOtherThanACancelLogsTheScriptsMessage) {
    // No settings are written first because the result of this check plays no part. Only the
    // server it remembers is needed.
    check("ntp.tornvale.example");
    answerAdminPrompt("not the password");
    ZVTimeCheckActionOperation fresh;
    EXPECT_TRUE(fresh.executeTimeSyncOperation());
    EXPECT_TRUE(logContains("Error Executing systemsetup command: The administrator user name or password was incorrect."));
}

TEST_F(ZVTimeCheckActionOperationTests, HostileServerNamesReachSystemsetupAsOneArgument) {
    // The names hold quotes, command substitutions, a backslash, a newline and a space, which a
    // shell would interpret or split on. Each one has to arrive unchanged as a single element of
    // argv and end up unchanged in the machine's settings.
    for (const std::string server : {"ntp'; id; echo '", "$(id)", "`id`", "a\"b\\c", "ntp\nid", "two words"}) {
        std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);
        setTime("time.apple.com", false);
        check(server);
        ZVTimeCheckActionOperation fresh;
        EXPECT_FALSE(fresh.executeTimeSyncOperation()) << server;
        // Two reads from the check come first, then the two writes of the resync, so index 2 below
        // is the command that sets the server.
        EXPECT_EQ(toolNames(toolCalls()),
                  (std::vector<std::string>{"systemsetup", "systemsetup", "systemsetup", "systemsetup"}))
            << server;
        EXPECT_EQ(toolCalls()[2]["argv"], json({"systemsetup", "-setnetworktimeserver", server}));
        EXPECT_EQ(timeSettings()["networkTimeServer"], server);
    }
}

TEST_F(ZVTimeCheckActionOperationTests, FieldIsTheFirstWordAfterTheColon) {
    struct Case {
        const char* line;
        const char* field;
    };
    // The field starts after a colon and one space and ends at the next space. "Network Time
    // Server: two words" gives "two", while a second space after the colon ends the field at once
    // and gives the empty text. A line with no colon, or with nothing after it, also gives the
    // empty text.
    for (const Case& c : {Case{"Network Time Server: time.apple.com", "time.apple.com"},
                          Case{"Network Time: On", "On"}, Case{"Network Time Server: two words", "two"},
                          Case{"Network Time Server:  spaced", ""}, Case{"no colon here", ""},
                          Case{"Network Time Server:", ""}, Case{"", ""}})
        EXPECT_EQ(ZVTimeCheckActionOperation::fieldOfLine(c.line), c.field) << c.line;
}
