/*
 * Runs real shell scripts and programs and compares what comes back with the exact text expected.
 * One path hands script text to ZVCommandLineScript, executes it and reads output and error
 * afterwards; the other starts a program from an argument list through runProgram or runCommand.
 * The script tests show that text on standard error makes the error, while the exit status does
 * not. Several of them also count .sh files in the run's temporary folder, which must be back at
 * zero after a run. The sudo and group tests change the simulated machine with editMachine and
 * then read the logged tool calls.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "SimMacFixture.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"

namespace fs = std::filesystem;

class ZVCommandLineScriptTests : public SimMacFixture {
protected:
    // Script files left in the run's temporary folder.
    int scriptFilesLeft() {
        int count = 0;
        // This iterator throws when the folder is missing, so the temporary path has to exist by
        // the time it is walked.
        for (const auto& entry : fs::recursive_directory_iterator(ZVExtensions::tempDirectoryPath()))
            if (entry.path().extension() == ".sh") ++count;
        return count;
    }
};

struct UserRunCase {
    const char* name;
    const char* script;
    // An empty string means the script ran and printed nothing, while nullopt means there is no
    // output at all, as before execute().
    std::optional<std::string> output;
    bool error;
};

class ZVCommandLineScriptUserRunTests : public ZVCommandLineScriptTests,
                                        public ::testing::WithParamInterface<UserRunCase> {};

TEST_P(ZVCommandLineScriptUserRunTests, OutputAndErrorFollowStandardErrorNotExitStatus) {
    const UserRunCase& c = GetParam();
    ZVCommandLineScript runner(c.script, nullptr);
    EXPECT_EQ(runner.output(), std::nullopt);  // nothing before a run
    runner.execute();
    EXPECT_EQ(runner.output(), c.output);
    // This has to be an ASSERT, because the checks below dereference the error when one is
    // expected.
    ASSERT_EQ(runner.error() != nullptr, c.error);
    if (c.error) {
        EXPECT_EQ(runner.error()->domain, "ScriptExecutionDomain");
        EXPECT_EQ(runner.error()->code, 0);
        EXPECT_TRUE(runner.error()->userInfo.empty());
    }
    EXPECT_EQ(scriptFilesLeft(), 0);
}

// The middle cases pull exit status and standard error apart: "exit 1" in silence gives "" and no
// error, while a warning followed by "exit 0" keeps "done" as output and still sets the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZVCommandLineScriptUserRunTests,
    ::testing::Values(UserRunCase{"OneWord", "echo hello\n", "hello\n", false},
                      UserRunCase{"FailsSilently", "exit 1\n", "", false},
                      UserRunCase{"WarnsButSucceeds", "echo done; echo 'warning: careful' >&2; exit 0\n", "done\n", true},
                      UserRunCase{"FailsWithComplaint", "echo nope >&2; exit 2\n", "", true},
                      UserRunCase{"StandInToolsFirstOnPath", "sysctl kern.osversion | cut -d ' ' -f 2\n", "18G103\n",
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZVCommandLineScriptTests, OutputLargerThanAPipeComesBackWhole) {
    // Each round prints 999 x's and a newline, so 300 rounds give 300,000 bytes, more than a pipe
    // normally buffers. The err- lines fill standard error in the same loop, so a runner that
    // waited for the exit before reading would leave the script blocked on a full pipe.
    ZVCommandLineScript runner("i=0; while [ $i -lt 300 ]; do head -c 999 /dev/zero | tr '\\0' x; echo; "
                               "echo err-$i >&2; i=$((i+1)); done\n",
                               nullptr);
    runner.execute();
    ASSERT_TRUE(runner.output());
    EXPECT_EQ(runner.output()->size(), 300u * 1000u);
    EXPECT_NE(runner.error(), nullptr);
    EXPECT_EQ(scriptFilesLeft(), 0);
}

TEST_F(ZVCommandLineScriptTests, ScriptThatCannotBeWrittenRunsNothing) {
    // A file-size limit makes the write fail part way (permissions do not stop root here).
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ ends the process by default. With the signal ignored, a write past the limit fails
    // with EFBIG instead, which is the code checked below.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so the process may raise it again without extra rights.
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    ZVCommandLineScript runner("echo this script is longer than sixteen bytes\n", nullptr);
    runner.execute();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handler belong to the whole process, so both are put back before the
    // checks; a failing ASSERT returns at once and would otherwise leave them in force for later
    // tests.
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(runner.output(), std::nullopt);
    ASSERT_NE(runner.error(), nullptr);
    EXPECT_EQ(runner.error()->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(runner.error()->code, EFBIG);
    EXPECT_EQ(scriptFilesLeft(), 0);
}

TEST_F(ZVCommandLineScriptTests, ScriptTextReachesTheShellUnchanged) {
    // Quotes, $() and % in the body are the script's own business, never the runner's.
    ZVCommandLineScript runner("x='$(echo no) %@ %n \"q\"'; printf '%s\\n' \"$x\"\n", nullptr);
    runner.execute();
    EXPECT_EQ(runner.output(), "$(echo no) %@ %n \"q\"\n");
}

TEST_F(ZVCommandLineScriptTests, QuotedArgumentSurvivesTheShellLiterally) {
    for (std::string value : {"plain", "it's", "$(touch pwned)", "a\"b`c`\\d", "", "two  spaces\nnewline"}) {
        // The format '%s' adds no newline, so the output must equal the value byte for byte,
        // including the newline inside the last one.
        ZVCommandLineScript runner("printf '%s' " + ZVCommandLineScript::quotedArgument(value) + "\n", nullptr);
        runner.execute();
        EXPECT_EQ(runner.output(), value);
        EXPECT_EQ(runner.error(), nullptr) << value;
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(ZVCommandLineScriptTests, RunProgramPassesArgumentsWithoutAShell) {
    // echo joins its arguments with single spaces, so "$(id)" and the quotes around x come back as
    // typed only if no shell has read them.
    auto ok = ZVCommandLineScript::runProgram("/bin/echo", {"a b", "$(id)", "'x'"});
    EXPECT_EQ(ok.output, "a b $(id) 'x'\n");
    EXPECT_EQ(ok.error, nullptr);

    auto complaint = ZVCommandLineScript::runProgram("/bin/sh", {"-c", "echo partial; echo bad >&2; exit 0"});
    EXPECT_EQ(complaint.output, "partial\n");
    ASSERT_NE(complaint.error, nullptr);
    EXPECT_EQ(complaint.error->domain, "ScriptExecutionDomain");
    EXPECT_EQ(complaint.error->code, 0);

    auto missing = ZVCommandLineScript::runProgram("/usr/bin/not-a-real-tool", {});
    // A program that cannot be started gives nullopt and an error, which callers can tell from one
    // that ran and printed nothing.
    EXPECT_EQ(missing.output, std::nullopt);
    EXPECT_NE(missing.error, nullptr);
}

TEST_F(ZVCommandLineScriptTests, RunCommandReturnsEverythingPrintedAndIgnoresStatus) {
    // Unlike runProgram, both streams arrive in one string. A missing program gives "", so the
    // caller cannot tell it from a silent one.
    EXPECT_EQ(ZVUtils::runCommand("/bin/sh", {"-c", "echo out; echo err >&2; exit 5"}), "out\nerr\n");
    EXPECT_EQ(ZVUtils::runCommand("/usr/bin/not-a-real-tool", {}), "");
}

TEST_F(ZVCommandLineScriptTests, SudoWithoutPasswordlessRightsPrintsItsComplaint) {
    std::string text = ZVUtils::runCommand("/usr/bin/sudo", {"sysctl", "kern.osversion"});
    EXPECT_NE(text.find("sudo:"), std::string::npos);
    // The sysctl answer starts with "kern.osversion:", so its absence shows that sudo refused
    // before the command ran.
    EXPECT_EQ(text.find("kern.osversion:"), std::string::npos);

    editMachine([](nlohmann::json& m) { m["sudo"] = "nopasswd"; });
    EXPECT_EQ(ZVUtils::runCommand("/usr/bin/sudo", {"sysctl", "kern.osversion"}), "kern.osversion: 18G103\n");
    // The command ran with root's rights (a tool logs its call when it ends, so sudo comes last).
    auto calls = toolCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2]["argv"], nlohmann::json({"sysctl", "kern.osversion"}));
    EXPECT_EQ(calls[calls.size() - 2]["privileged"], true);
    EXPECT_EQ(calls.back()["tool"], "sudo");
}

struct AdminCase {
    std::vector<std::string> groups;
    bool admin;
};

class ZVUtilsIsAdminUserTests : public SimMacFixture, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(ZVUtilsIsAdminUserTests, MatchesTheWholeWordAdmin) {
    editMachine([&](nlohmann::json& m) { m["users"][0]["groups"] = GetParam().groups; });
    EXPECT_EQ(ZVUtils::isAdminUser(), GetParam().admin);
    EXPECT_EQ(toolCalls().back()["argv"], nlohmann::json({"id", "-Gn", "alex"}));
}

// "administrators" and "admins" both contain "admin", so a plain substring search would wrongly
// accept them; the name also has to match when it stands alone or last.
INSTANTIATE_TEST_SUITE_P(Groups, ZVUtilsIsAdminUserTests,
                         ::testing::Values(AdminCase{{"staff", "admin"}, true}, AdminCase{{"admin"}, true},
                                           AdminCase{{"staff", "administrators"}, false},
                                           AdminCase{{"admins", "staff"}, false}, AdminCase{{}, false}));
