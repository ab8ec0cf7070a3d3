/*
 * Checks how administrator rights are asked for, kept and used to run scripts. A test first sets
 * the answer to the next prompt, then calls authorization(), which returns a shared handle or null
 * and leaves the reason in the manager's current error. Passed on to ZVCommandLineScript, the
 * handle decides whether the script runs as root or as the user. The last tests go below that, to
 * the launcher's own checks on a script file and to an unusable temporary directory.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SimMacFixture.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "platform/Authorization.h"

namespace fs = std::filesystem;

class ZVAuthorizationManagerTests : public SimMacFixture {
protected:
    // A cancelled prompt, a wrong password and a user who is no administrator all leave this same
    // error, so the message does not tell them apart.
    void expectWrongPasswordError() {
        ZVErrorPtr error = ZVAuthorizationManager::sharedManager()->currentAuthorizationError();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVAuthorizationDomain");
        EXPECT_EQ(error->code, 2306);
        EXPECT_EQ(error->userInfo, (std::map<std::string, std::string>{{"message", "wrong password"}}));
    }
    // Runs the script to its end and returns its output. "<nil>" stands for no output at all,
    // which keeps that case apart from an empty output.
    std::string runScript(const std::string& body, const ZVAuthorization& authorization, ZVErrorPtr* error = nullptr) {
        ZVCommandLineScript runner(body, authorization);
        runner.execute();
        if (error) *error = runner.error();
        return runner.output().value_or("<nil>");
    }
};

TEST_F(ZVAuthorizationManagerTests, OnePromptPerProcessAfterASuccess) {
    answerAdminPrompt(kAdminPassword);
    ZVAuthorization first = ZVAuthorizationManager::authorization();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->right(), "system.privilege.admin");
    // Compares the handles themselves: the later calls return the one already obtained, by either
    // way in, without a second prompt.
    EXPECT_EQ(ZVAuthorizationManager::authorization(), first);
    EXPECT_EQ(ZVAuthorizationManager::sharedManager()->obtainAuthorization(), first);
    EXPECT_EQ(adminPromptCount(), 1);
    EXPECT_EQ(ZVAuthorizationManager::sharedManager()->currentAuthorizationError(), nullptr);
}

// Only a success is kept. After a cancel the next call prompts again, and a success then clears
// the error left by the cancel.
TEST_F(ZVAuthorizationManagerTests, CancelledPromptGivesNilAndAsksAgainNextTime) {
    answerAdminPrompt(std::nullopt);
    EXPECT_EQ(ZVAuthorizationManager::authorization(), nullptr);
    expectWrongPasswordError();
    EXPECT_TRUE(logContains("SFAuthorization error: The authorization was canceled by the user."));

    answerAdminPrompt(kAdminPassword);
    EXPECT_NE(ZVAuthorizationManager::authorization(), nullptr);
    // The cancelled prompt counts too.
    EXPECT_EQ(adminPromptCount(), 2);
    EXPECT_EQ(ZVAuthorizationManager::sharedManager()->currentAuthorizationError(), nullptr);
}

TEST_F(ZVAuthorizationManagerTests, OnlyAnAdministratorsRightPasswordIsAccepted) {
    answerAdminPrompt("not the password");
    EXPECT_EQ(ZVAuthorizationManager::authorization(), nullptr);
    expectWrongPasswordError();

    // The right password of a user who is no administrator does not do either.
    editMachine([](nlohmann::json& m) { m["users"][0]["groups"] = {"staff", "administrators"}; });
    // "administrators" only begins with the name of the macOS group "admin", so membership has to
    // be matched on the whole name.
    answerAdminPrompt(kAdminPassword);
    EXPECT_EQ(ZVAuthorizationManager::authorization(), nullptr);
    expectWrongPasswordError();
}

TEST_F(ZVAuthorizationManagerTests, RootRunHasRootsRightsAndIgnoresStandardError) {
    answerAdminPrompt(kAdminPassword);
    ZVErrorPtr error;
    // The output is root's user id alone: the complaint on standard error is dropped, and exit
    // status 4 does not become an error.
    EXPECT_EQ(runScript("id -u; echo 'complaint' >&2; exit 4\n", ZVAuthorizationManager::authorization(), &error),
              "0\n");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(toolCalls().back()["privileged"], true);
    // Searches the whole temporary tree, since a script file written for the root run must be gone
    // afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(ZVExtensions::tempDirectoryPath()))
        EXPECT_NE(entry.path().extension(), ".sh") << entry.path();
}

// A null authorization does not stop the script; it runs without privileges and prints the user's
// id 501 instead of 0.
TEST_F(ZVAuthorizationManagerTests, AfterACancelTheSameScriptRunsAsTheUser) {
    answerAdminPrompt(std::nullopt);
    ZVErrorPtr error;
    EXPECT_EQ(runScript("id -u\n", ZVAuthorizationManager::authorization(), &error), "501\n");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(toolCalls().back()["privileged"], false);
    // The successful run as the user leaves the manager's error from the cancelled prompt in
    // place.
    expectWrongPasswordError();
}

TEST_F(ZVAuthorizationManagerTests, LauncherRefusesScriptsOthersCouldHaveChanged) {
    answerAdminPrompt(kAdminPassword);
    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    ASSERT_NE(authorization, nullptr);
    fs::path good = home() / "good.sh";
    std::ofstream(good) << "echo ran\n";
    ::chmod(good.c_str(), 0600);
    auto ran = platform::Authorization::executeWithPrivileges(*authorization, "/bin/sh", {good.string()});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, "ran\n");

    // Same content as the good script, but mode 0666 lets others write to it. The mode is set by
    // chmod because the umask would limit the one the file is created with.
    fs::path shared = home() / "shared.sh";
    std::ofstream(shared) << "echo ran\n";
    ::chmod(shared.c_str(), 0666);
    fs::path link = home() / "link.sh";
    // The link points at the script that has just run, so it is refused for being a link and not
    // for its target.
    fs::create_symlink(good, link);
    for (const fs::path& script : {shared, link, home() / "missing.sh"}) {
        auto refused = platform::Authorization::executeWithPrivileges(*authorization, "/bin/sh", {script.string()});
        EXPECT_EQ(refused.status, platform::Authorization::errAuthorizationToolExecuteFailure) << script;
        EXPECT_EQ(refused.output, "") << script;
    }
}

TEST_F(ZVAuthorizationManagerTests, UnusableTmpdirIsReplacedBeforeARootRun) {
    // An optional keeps "not set" apart from "set but empty" for the restore. The value is copied
    // because setenv may invalidate the pointer from getenv.
    std::optional<std::string> saved;
    if (const char* t = std::getenv("TMPDIR")) saved = t;
    std::string broken = (root() / "no-such-folder").string();
    ::setenv("TMPDIR", broken.c_str(), 1);

    answerAdminPrompt(kAdminPassword);
    EXPECT_EQ(runScript("echo ok\n", ZVAuthorizationManager::authorization()), "ok\n");
    // Read before the restore below, which would hide the replacement. Only non-fatal checks come
    // before that restore, so a failure cannot leave the broken value to later tests.
    std::string now = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    if (saved)
        ::setenv("TMPDIR", saved->c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_EQ(now, "/tmp");
    std::vector<std::string> lines = logLines();
    // Fatal on purpose: with fewer than two lines, size() - 2 would wrap round and index out of
    // bounds.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], broken);
    EXPECT_EQ(lines.back(), "tmpfile failed. Trying again with NSTemporaryDirectory()");
}
