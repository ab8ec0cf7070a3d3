/*
 * Runs AppleScript sources through platform::AppleScript against the simulated machine and checks
 * the text, error numbers and messages that come back. Two forms succeed here, Finder's path
 * lookup and privileged shell scripts; the others must end as syntax errors. A privileged script
 * first meets the password prompt, whose answer has to be set up before the script is executed.
 */
#include "SimMacFixture.h"
#include "platform/AppleScript.h"

using nlohmann::json;
namespace AppleScript = platform::AppleScript;

class AppleScriptTests : public SimMacFixture {};

TEST_F(AppleScriptTests, FinderGivesTheBundlePathOfAnApplicationByIdentifier) {
    auto found = AppleScript::execute(
        "tell application \"Finder\"\n    POSIX path of (application file id \"org.mozilla.firefox\" as alias)\n"
        "    end tell");
    EXPECT_TRUE(found.succeeded);
    // The path of a bundle ends in a slash, because a bundle is a folder.
    EXPECT_EQ(found.text, (root() / "Applications/Firefox.app").string() + "/");

    auto missing = AppleScript::execute(
        "tell application \"Finder\"\nPOSIX path of (application file id \"org.example.none\" as alias)\nend tell");
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.errorNumber, -1728);
    EXPECT_EQ(missing.errorMessage, "Finder got an error: Can’t get application file id \"org.example.none\".");
}

TEST_F(AppleScriptTests, ShellScriptWithAdministratorPrivilegesRunsAsRootAfterThePrompt) {
    answerAdminPrompt(kAdminPassword);
    // The text is unescaped by C++, then by AppleScript, then by the shell: four backslashes
    // before the n arrive at printf as one, which it turns into a line feed.
    auto result = AppleScript::execute(
        "do shell script \"echo \\\"$SIMMAC_PRIVILEGED\\\"; printf 'two\\\\nlines\\\\n'\" with administrator privileges");
    ASSERT_TRUE(result.succeeded) << result.errorMessage;
    EXPECT_EQ(result.text, "1\rtwo\rlines") << "line ends as CR, the last one removed";
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(AppleScriptTests, ShellScriptErrorsCarryTheirNumbers) {
    struct Case {
        std::optional<std::string> password;
        const char* command;
        int number;
        const char* message;
    };
    // A missing password stands for a cancelled prompt. In the first two cases the command never
    // runs; in the others its exit status becomes the error number, and the message is its error
    // output or, without any, a general sentence.
    const std::vector<Case> cases = {
        {std::nullopt, "echo never", -128, "User canceled."},
        {"wrong", "echo never", -60005, "The administrator user name or password was incorrect."},
        {kAdminPassword, "echo out; echo broken >&2; exit 3", 3, "broken"},
        {kAdminPassword, "exit 4", 4, "The command exited with a non-zero status."},
    };
    for (const auto& c : cases) {
        answerAdminPrompt(c.password);
        auto result = AppleScript::execute(std::string("do shell script \"") + c.command + "\" with administrator privileges");
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.errorNumber, c.number) << c.command;
        EXPECT_EQ(result.errorMessage, c.message) << c.command;
    }
}

TEST_F(AppleScriptTests, OtherScriptsAreSyntaxErrors) {
    for (const char* source : {"display dialog \"hi\"", "do shell script echo", "tell application \"Safari\"\nclose every window\nend tell"}) {
        auto result = AppleScript::execute(source);
        EXPECT_FALSE(result.succeeded) << source;
        // Separates syntax errors from the other failures: -1728 for a missing object or -128 for
        // a cancelled prompt would not pass.
        EXPECT_LT(result.errorNumber, -2700) << source;
    }
}
