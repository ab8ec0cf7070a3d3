/*
 * Checks three platform wrappers against a simulated Mac: the on-screen window list, the default
 * application lookup for a URL, and AppleScript execution. Each test sets up simulated state
 * through simmac calls or editMachine where it needs to, calls the wrapper, then compares the
 * returned values or the requests that Workspace recorded.
 */
#include <gtest/gtest.h>

#include "SimMacFixture.h"
#include "WindowServer.h"
#include "platform/AppleScript.h"
#include "platform/LaunchServices.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

using nlohmann::json;
namespace LS = platform::LaunchServices;
namespace WL = platform::WindowList;

using WindowListAndBrowserTest = SimMacFixture;

TEST_F(WindowListAndBrowserTest, WindowListHoldsOnScreenWindowsFrontToBack) {
    simmac::openWindow("Finder", std::string("Desktop"));
    simmac::openWindow("Google Chrome", std::nullopt);  // the window server tells no name
    simmac::openWindow("Mail", std::string("Inbox"), false);
    const long front = simmac::openWindow("Safari", std::string("Favorites"));
    // Retitled after opening, so the list must report the current title, not "Favorites".
    simmac::setWindowTitle(front, "Start Page");

    auto windows = WL::copyOnScreenWindowInfo();
    // Four windows were opened, but Mail's was opened with false and must be left out. The
    // assertion also guards the indexing below.
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0][WL::kCGWindowOwnerName], "Safari");
    EXPECT_EQ(windows[0][WL::kCGWindowName], "Start Page");
    EXPECT_EQ(windows[0][WL::kCGWindowIsOnscreen], true);
    EXPECT_EQ(windows[1][WL::kCGWindowOwnerName], "Google Chrome");
    // Uses contains because indexing a mutable json object with an absent key would insert a null.
    EXPECT_FALSE(windows[1].contains(WL::kCGWindowName));
    EXPECT_EQ(windows[2][WL::kCGWindowOwnerName], "Finder");
}

TEST_F(WindowListAndBrowserTest, DefaultApplicationURLIsAnEscapedFolderURL) {
    editMachine([](json& m) { m["defaultBrowser"] = "/Applications/Google Chrome.app"; });
    // Starts at a nonzero value so the noErr check proves the call wrote it.
    LS::OSStatus status = 1;
    EXPECT_EQ(LS::copyDefaultApplicationURLForURL("https://idp.example/", LS::kLSRolesAll, &status),
              "file:///Applications/Google%20Chrome.app/");
    EXPECT_EQ(status, LS::noErr);
    std::optional<std::string> url;
    EXPECT_EQ(LS::getApplicationForURL("ftp://files.example/", LS::kLSRolesAll, &url), LS::kLSApplicationNotFoundErr);
    EXPECT_FALSE(url);
}

TEST_F(WindowListAndBrowserTest, ApplicationScriptOpensTheLocationOrFailsWithoutRunningAnything) {
    // Quotes are escaped twice: C++ turns \\\" into \", which AppleScript reads as a plain quote,
    // giving ?q="x" in the recorded URL.
    auto opened = platform::AppleScript::execute(
        "tell application \"Safari\"\n  activate\n  open location \"https://a.example/?q=\\\"x\\\"\"\nend tell\n");
    ASSERT_TRUE(opened.succeeded) << opened.errorMessage;
    auto requests = platform::Workspace::recordedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (json{{"request", "activate"}, {"application", "Safari"}}));
    EXPECT_EQ(requests[1], (json{{"request", "openLocation"}, {"application", "Safari"}, {"url", "https://a.example/?q=\"x\""}}));

    // A script that does not compile runs none of its commands.
    auto broken = platform::AppleScript::execute(
        "tell application \"Safari\"\n activate\n open location \"x\" & (do shell script \"id\")\nend tell");
    EXPECT_FALSE(broken.succeeded);
    EXPECT_EQ(broken.errorNumber, platform::AppleScript::errSyntax);
    auto missing = platform::AppleScript::execute("tell application \"Opera\"\nactivate\nend tell");
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.errorNumber, platform::AppleScript::errCantGetObject);
    // Still the two requests from the first script, so neither failing script got as far as its
    // activate.
    EXPECT_EQ(platform::Workspace::recordedRequests().size(), 2u);
}
