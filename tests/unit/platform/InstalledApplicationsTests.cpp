/*
 * Checks the simulated machine's list of installed applications from two sides: the simmac
 * functions that look up and add entries, and the osascript tool, which runs as a separate process
 * and answers from the same machine. An entry holds the path as the machine sees it, while its
 * bundle folder lies below the test's root folder.
 */
#include <filesystem>

#include "InstalledApplications.h"
#include "SimMacFixture.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using simmac::InstalledApplication;

class InstalledApplicationsTests : public SimMacFixture {
protected:
    platform::Process::Result osascript(const std::string& statement) {
        return platform::Process::run({"/usr/bin/osascript", {"-e", statement}});
    }
};

TEST_F(InstalledApplicationsTests, DefaultMachineHasSafariMailAndFirefoxWithTheirBundleFolders) {
    auto list = simmac::installedApplications();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], (InstalledApplication{"Firefox", "org.mozilla.firefox", "/Applications/Firefox.app"}));
    for (const auto& application : list) {
        EXPECT_TRUE(fs::is_directory(simmac::applicationBundleFolder(application) / "Contents/Resources"))
            << application.name;
    }
    EXPECT_EQ(simmac::applicationBundleFolder(list[2]), root() / "Applications/Firefox.app");
    EXPECT_TRUE(fs::is_directory(root() / "Applications/Firefox.app/Contents/Resources/defaults/pref"));
}

TEST_F(InstalledApplicationsTests, LooksUpByNameBundleIdentifierAndPath) {
    // Names match without regard to case and with or without ".app", but as a whole: "Fire" does
    // not find Firefox.
    EXPECT_EQ(simmac::installedApplicationNamed("firefox")->path, "/Applications/Firefox.app");
    EXPECT_EQ(simmac::installedApplicationNamed("Safari.app")->bundleIdentifier, "com.apple.Safari");
    EXPECT_FALSE(simmac::installedApplicationNamed("Fire"));
    EXPECT_FALSE(simmac::installedApplicationNamed(""));
    EXPECT_EQ(simmac::installedApplicationWithBundleIdentifier("COM.APPLE.MAIL")->name, "Mail");
    EXPECT_FALSE(simmac::installedApplicationWithBundleIdentifier("com.apple"));
    // The trailing slash of a folder path is ignored.
    EXPECT_EQ(simmac::installedApplicationAtPath("/Applications/Mail.app/")->name, "Mail");
}

TEST_F(InstalledApplicationsTests, AddingRecordsTheApplicationOnceAndMakesItsBundle) {
    InstalledApplication shield{"Shield", "com.shield.app", "/Applications/Shield.app"};
    simmac::addInstalledApplication(shield);
    shield.name = "Shield Antivirus";
    simmac::addInstalledApplication(shield);  // the same path: replaced, not listed twice
    auto list = simmac::installedApplications();
    ASSERT_EQ(list.size(), 4u);
    // The path identifies an entry: the second add changed the name in place, so the count is
    // three defaults plus one.
    EXPECT_EQ(list.back(), shield);
    EXPECT_TRUE(fs::is_directory(root() / "Applications/Shield.app/Contents/MacOS"));
}

TEST_F(InstalledApplicationsTests, OsascriptAnswersTheIdOfAnApplicationByNameOrIdentifier) {
    auto byName = osascript("id of application \"Firefox\"");
    EXPECT_EQ(byName.exitStatus, 0);
    EXPECT_EQ(byName.output, "org.mozilla.firefox\n");
    EXPECT_EQ(byName.error, "");

    // An identifier is accepted where a name is expected, and "app" works as the short form of
    // "application".
    EXPECT_EQ(osascript("id of app \"com.apple.Safari\"").output, "com.apple.Safari\n");
}

TEST_F(InstalledApplicationsTests, OsascriptFailsForAnUnknownApplicationAsTheRealToolDoes) {
    auto missing = osascript("id of application \"Shield\"");
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.output, "");
    // 0:26 is the range of characters at fault, here the whole statement: 18 up to the opening
    // quote and 8 for "Shield" with its quotes.
    EXPECT_EQ(missing.error, "0:26: execution error: Can’t get application \"Shield\". (-1728)\n");

    // Without quotes the name is no string, so the script fails to compile instead of missing an
    // application.
    auto broken = osascript("id of application Shield");
    EXPECT_EQ(broken.exitStatus, 1);
    EXPECT_EQ(broken.output, "");
    EXPECT_NE(broken.error.find("syntax error"), std::string::npos);
}
