/*
 * Tests a sign-on that happens in the user's browser: it builds a sign-in URL carrying a fresh
 * state, has a browser open it, then polls the titles of that browser's windows until one answers
 * with the same state. URL building and the browser names are tested from tables. The other tests
 * start a sign-on on a virtual clock, open or retitle simulated windows and run the main loop to
 * let polls happen. A received code is kept in the sign-on and in the process-wide
 * ZVHandOverValues, which the fixture clears before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Controllers/ZVBrowserSignOn.h"
#include "Controllers/ZVBrowserSignOnSettings.h"
#include "MainLoopTestSupport.h"
#include "Model/ZVHandOverValues.h"
#include "SimMacFixture.h"
#include "VirtualClock.h"
#include "WindowServer.h"
#include "platform/MainLoop.h"
#include "platform/Workspace.h"

using nlohmann::json;

namespace {

// Handed to signInRequest() directly, so that the expected URLs can be written out. A started
// sign-on makes its own state, which tests read from stateUUID().
constexpr char kState[] = "6F1C2B3A-9D8E-4F70-A1B2-C3D4E5F60718";
// Ends each expected URL, directly after the state, even where the state is empty.
constexpr char kAddActivity[] = "&data-requestvisibleactions=http://schemas.google.com/AddActivity";

// One row of the URL table. expectedState is the text a window title has to bring back later,
// which can be longer than the bare state when the document puts text around the placeholder.
struct SignInCase {
    const char* what;
    std::string signOnURL;
    std::string expectedURL;
    std::string expectedState;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const SignInCase& c, std::ostream* os) {
    *os << c.what;
}

// WithParamInterface adds the parameter to a fixture that already derives from a plain test
// fixture, where TestWithParam would bring in a second testing::Test base.
class ZVBrowserSignInURLTest : public SimMacFixture, public ::testing::WithParamInterface<SignInCase> {};

// The text after "?" is split at "&" and read by position: the first part is dropped in favour of
// response_type=code, and the next four are taken as client, redirect, scope and state. Each value
// is what remains after cutting off the length of the expected name, whatever name is really
// there.
TEST_P(ZVBrowserSignInURLTest, BuildsTheSignInURLFromThePartsByPosition) {
    const SignInCase& c = GetParam();
    auto request = ZVBrowserSignOn::signInRequest(c.signOnURL, kState);
    EXPECT_EQ(request.url, c.expectedURL) << c.what;
    EXPECT_EQ(request.state, c.expectedState) << c.what;
}

// In the fourth case "cid=abc" has 7 characters, fewer than the 10 of "client_id=", so the client
// is empty. "scopes=xy" loses the 6 characters of "scope=" and leaves "=xy", hence "scope==xy" in
// the result. The state "A%TRANSACTIONID%B" keeps its A and B around the inserted value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZVBrowserSignInURLTest,
    ::testing::Values(
        SignInCase{"the placeholder becomes this sign-on's state",
                   "https://idp.example/oauth/authorize?access_type=offline&client_id=vantrel-app&redirect_uri="
                   "urn:ietf:wg:oauth:2.0:oob&scope=openid%20email&state=%TRANSACTIONID%",
                   std::string("https://idp.example/oauth/authorize?response_type=code&client_id=vantrel-app"
                               "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&scope=openid%20email&state=") +
                       kState + kAddActivity,
                   kState},
        SignInCase{"Google's scopes replace the document's",
                   "https://accounts.google.com/o/oauth2/auth?prompt=select_account&client_id=123.apps&redirect_uri="
                   "urn:ietf:wg:oauth:2.0:oob&scope=openid&state=%TRANSACTIONID%",
                   std::string("https://accounts.google.com/o/oauth2/auth?response_type=code&client_id=123.apps"
                               "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&scope=") +
                       ZVGoogleUserInfoScopes + "&state=" + kState + kAddActivity,
                   kState},
        SignInCase{"fewer than five parts leave the missing values empty",
                   "https://idp.example/authorize?a=1&client_id=c9",
                   std::string("https://idp.example/authorize?response_type=code&client_id=c9&redirect_uri=&scope=&state=") +
                       kAddActivity,
                   ""},
        SignInCase{"names are not checked; a part shorter than its name gives the empty text",
                   "https://idp.example/a?x&cid=abc&redirect_uri=r&scopes=xy&state=A%TRANSACTIONID%B",
                   std::string("https://idp.example/a?response_type=code&client_id=&redirect_uri=r&scope==xy&state=A") +
                       kState + "B" + kAddActivity,
                   std::string("A") + kState + "B"},
        SignInCase{"no \"?\": the whole URL is the base", "https://idp.example/only",
                   std::string("https://idp.example/only?response_type=code&client_id=&redirect_uri=&scope=&state=") +
                       kAddActivity,
                   ""}));

TEST(ZVBrowserSignOnNames, SupportsExactlyTheKnownBrowserNames) {
    for (const char* name : {"Google Chrome", "Google Chrome Canary", "Chromium", "Webkit", "Safari Technology Preview",
                             "Firefox", "Safari"})
        EXPECT_TRUE(ZVBrowserSignOn::isSupportedBrowser(name)) << name;
    // Names have to match exactly: different case or a trailing space is enough to be refused.
    for (const char* name : {"google chrome", "Safari ", "Opera", "Microsoft Edge", ""})
        EXPECT_FALSE(ZVBrowserSignOn::isSupportedBrowser(name)) << name;
}

// A Mac with a chosen default browser, the virtual clock and the window list.
class ZVBrowserSignOnTest : public SimMacFixture {
protected:
    // The code is process-wide, so one left by an earlier test would make the checks for "no code"
    // fail here.
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVHandOverValues::setAuthCode(std::nullopt);
    }
    // The sign-on goes first, then whatever is still queued on the main loop is discarded. Its
    // callbacks capture this fixture, so work left in the queue could otherwise run against a
    // fixture that no longer exists.
    void TearDown() override {
        signOn_.reset();
        platform::MainLoop::discardAll();
        ZVHandOverValues::setAuthCode(std::nullopt);
        SimMacFixture::TearDown();
    }

    // Without a path the key is removed, which stands for a Mac that has no default browser at
    // all.
    void setDefaultBrowser(const std::optional<std::string>& path) {
        editMachine([&](json& m) {
            if (path)
                m["defaultBrowser"] = *path;
            else
                m.erase("defaultBrowser");
        });
    }

    // The default URL has all five parts that signInRequest() reads by position, with the
    // placeholder in the fifth, so the sign-on's state really ends up in the URL.
    void start(const std::string& url = "https://idp.example/authorize?a=1&client_id=app&redirect_uri=urn:x"
                                        "&scope=email&state=%TRANSACTIONID%") {
        signOn_ = std::make_unique<ZVBrowserSignOn>();
        signOn_->start(url, {[this] { ++nextEnabled_; }, [this] { ++codesReceived_; }});
    }

    // Takes one log line as one poll. If the wording of that message changes, the count stays at
    // zero and runPolls() never reaches its target.
    int polls() const {
        auto lines = logLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Attempting to read title from browser: ") != std::string::npos;
        }));
    }
    // Runs the main loop (the clock jumps from poll to poll) until `count` more polls happened.
    void runPolls(int count) {
        // The target is relative to the polls already made, so the helper can be called again
        // later in a test.
        const int target = polls() + count;
        runMainLoopUntil([&] { return polls() >= target; });
    }

    std::vector<json> requests(const std::string& kind) const {
        std::vector<json> out;
        // Passing a default to value() keeps an entry without a "request" key from throwing; it
        // simply doesn't match.
        for (const auto& request : platform::Workspace::recordedRequests())
            if (request.value("request", "") == kind) out.push_back(request);
        return out;
    }

    // Constructed with the fixture, before any sign-on starts, so the waits between polls take
    // virtual time instead of real seconds.
    ScopedVirtualClock clock_;
    std::unique_ptr<ZVBrowserSignOn> signOn_;
    int nextEnabled_ = 0;
    int codesReceived_ = 0;
};

TEST_F(ZVBrowserSignOnTest, DefaultBrowserNameComesFromTheApplicationURLOrFallsBackToSafari) {
    // The name is the last part of the application's path without ".app". Opera yields a name too,
    // but not a supported one, so it ends at Safari just like a Mac with no default browser.
    struct Case {
        std::optional<std::string> defaultBrowser;
        int minor;
        std::string expected;
    } cases[] = {{"/Applications/Google Chrome.app", 14, "Google Chrome"},
                 {"/Applications/Google Chrome.app", 9, "Google Chrome"},
                 {"/Applications/Firefox.app", 10, "Firefox"},
                 {"/Applications/Opera.app", 14, "Safari"},
                 {std::nullopt, 14, "Safari"},
                 {std::nullopt, 6, "Safari"}};
    for (const auto& c : cases) {
        setDefaultBrowser(c.defaultBrowser);
        setOSVersion(10, c.minor);
        EXPECT_EQ(ZVBrowserSignOn::browserForURL("https://idp.example/a"), c.expected)
            << c.defaultBrowser.value_or("none") << " on 10." << c.minor;
    }
    // The log gathers the lines of all rounds, so these three checks are met by different cases of
    // the loop. The logged URL is percent-encoded and ends in a slash, unlike the path in the
    // table.
    EXPECT_TRUE(logContains(
        "Error (OAuthWebView) - No application in the Launch Services database matches the input criteria."));
    EXPECT_TRUE(logContains("appName is Google Chrome"));
    EXPECT_TRUE(logContains("resultAppURL is file:///Applications/Google%20Chrome.app/"));
}

TEST_F(ZVBrowserSignOnTest, SuccessWithThisStateHandsTheCodeOverOnceAndStopsPolling) {
    setDefaultBrowser("/Applications/Google Chrome.app");
    start();
    // Chrome is known: the system's default handler opens the sign-in URL.
    auto opened = requests("openURL");
    ASSERT_EQ(opened.size(), 1u);
    // The state is new for each sign-on, so the expected URL has to be rebuilt from stateUUID().
    // Writing it where the placeholder stood gives the same URL, since a state without the
    // placeholder is passed on as it is.
    EXPECT_EQ(opened[0]["url"], ZVBrowserSignOn::signInRequest("https://idp.example/authorize?a=1&client_id=app"
                                                               "&redirect_uri=urn:x&scope=email&state=" +
                                                                   signOn_->stateUUID(),
                                                               signOn_->stateUUID())
                                    .url);
    EXPECT_TRUE(requests("openLocation").empty());
    EXPECT_TRUE(signOn_->isPolling());

    runPolls(2);  // nothing on screen yet: polling goes on
    EXPECT_TRUE(logContains("Could not read title of the browser"));
    EXPECT_EQ(codesReceived_, 0);

    // Windows of other owners, the focus proxy and an untitled window are passed over.
    simmac::openWindow("Google Chrome", std::string("Success state=" + signOn_->stateUUID() + "&code=4%2FsEcReT-c0de"));
    simmac::openWindow("Google Chrome", std::string(""));
    simmac::openWindow("Google Chrome", std::string("Focus Proxy"));
    // Carries the right state under the wrong owner. If owners weren't compared, "wrong-browser"
    // could be handed over as the code.
    simmac::openWindow("Safari", std::string("Success state=" + signOn_->stateUUID() + "&code=wrong-browser"));
    runMainLoopUntil([&] { return codesReceived_ > 0; });

    EXPECT_EQ(codesReceived_, 1);
    EXPECT_EQ(nextEnabled_, 1);
    EXPECT_FALSE(signOn_->isPolling());
    // The title holds the code percent-encoded: "4%2FsEcReT-c0de" is decoded to "4/sEcReT-c0de"
    // before it is stored.
    EXPECT_EQ(signOn_->authCode(), "4/sEcReT-c0de");
    EXPECT_EQ(ZVHandOverValues::authCode(), "4/sEcReT-c0de");
    EXPECT_EQ(requests("activate").size(), 1u);

    // The answering window is still open with its title unchanged, so a timer left running would
    // hand the code over a second time here.
    runMainLoopBriefly();
    EXPECT_EQ(codesReceived_, 1);
    EXPECT_EQ(nextEnabled_, 1);
    EXPECT_TRUE(logContains("Read title from Google Chrome"));
    // Neither the code nor the title may reach the log. "sEcReT" is the same in the encoded and
    // the decoded form, so one search covers both.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find("sEcReT"), std::string::npos) << line;
        EXPECT_EQ(line.find("Success"), std::string::npos) << line;
    }
}

TEST_F(ZVBrowserSignOnTest, TitlesThatDoNotAnswerThisSignOnKeepPolling) {
    setDefaultBrowser("/Applications/Firefox.app");
    start();
    const long window = simmac::openWindow("Firefox", std::string("Success state=ANOTHER-STATE&code=abc"));
    runPolls(3);
    EXPECT_TRUE(signOn_->isPolling());
    // The last title read is kept even though it doesn't count as an answer.
    EXPECT_EQ(signOn_->resultBrowser(), "Success state=ANOTHER-STATE&code=abc");

    // This sign-on's state without a code stops polling but hands nothing over.
    simmac::setWindowTitle(window, "Success state=" + signOn_->stateUUID());
    // Two different outcomes: a foreign state is ignored and polling goes on, while the right
    // state ends the sign-on even when no code comes with it. In that case neither callback runs.
    runMainLoopUntil([&] { return !signOn_->isPolling(); });
    EXPECT_FALSE(signOn_->isPolling());
    EXPECT_EQ(codesReceived_, 0);
    EXPECT_EQ(nextEnabled_, 0);
    EXPECT_FALSE(ZVHandOverValues::authCode());
}

TEST_F(ZVBrowserSignOnTest, DeniedStopsPollingAndLeavesNextDisabled) {
    setDefaultBrowser("/Applications/Google Chrome.app");
    start();
    simmac::openWindow("Google Chrome", std::string("Denied error=access_denied&state=" + signOn_->stateUUID()));
    runMainLoopUntil([&] { return !signOn_->isPolling(); });
    EXPECT_FALSE(signOn_->isPolling());
    // Counted after polling has ended. Running the loop again without a change in the number shows
    // that the timer is really gone.
    const int pollsSoFar = polls();
    runMainLoopBriefly();
    EXPECT_EQ(polls(), pollsSoFar);
    EXPECT_EQ(nextEnabled_, 0);
    EXPECT_EQ(codesReceived_, 0);
    // The request to come to the front belongs to a successful answer, so a denied sign-on makes
    // none.
    EXPECT_TRUE(requests("activate").empty());
}

TEST_F(ZVBrowserSignOnTest, UnsupportedDefaultBrowserScriptsSafariWithAnEscapedLiteral) {
    setDefaultBrowser("/Applications/Opera.app");
    // A hostile sign-on URL: quotes and backslashes must stay inside the string literal.
    const std::string hostile =
        "https://idp.example/a\" & (do shell script \"touch /tmp/pwned\") & \"\\?x&client_id=c&redirect_uri=r&scope=s"
        "&state=%TRANSACTIONID%";
    start(hostile);
    EXPECT_EQ(signOn_->browserName(), "Safari");
    // Handing the URL to the system would open Opera, whose windows aren't watched. The sign-on
    // therefore tells Safari by script to open it.
    EXPECT_TRUE(requests("openURL").empty());
    auto located = requests("openLocation");
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0]["application"], "Safari");
    const std::string expectedURL = ZVBrowserSignOn::signInRequest(hostile, signOn_->stateUUID()).url;
    EXPECT_EQ(located[0]["url"], expectedURL);
    // This request comes from the script's own activate command and is there before any title has
    // answered.
    EXPECT_EQ(requests("activate").size(), 1u);
    EXPECT_TRUE(logContains("Result: "));
    // A backslash goes in front of each quote and each backslash: the five characters a"b\c become
    // a\"b\\c. Without that, a quote in the URL would end the literal and the rest would be read
    // as script.
    EXPECT_EQ(ZVBrowserSignOn::safariScript("a\"b\\c"),
              "tell application \"Safari\"\n\tactivate\n\topen location \"a\\\"b\\\\c\"\nend tell\n");

    // The title has to come from a Safari window, since polling watches the browser that was
    // really used and not the default one.
    simmac::openWindow("Safari", std::string("Success state=" + signOn_->stateUUID() + "&code=xyz"));
    runMainLoopUntil([&] { return codesReceived_ > 0; });
    EXPECT_EQ(signOn_->authCode(), "xyz");
}

TEST_F(ZVBrowserSignOnTest, ASafariScriptErrorIsLoggedAndPollingStillStarts) {
    setDefaultBrowser(std::nullopt);
    // With no applications installed the script has nothing to address and fails, which is the
    // error expected in the log.
    editMachine([](json& m) { m["applications"] = json::array(); });  // no Safari on this Mac
    start();
    EXPECT_TRUE(logContains("Error: tell application \"Safari\""));
    EXPECT_TRUE(signOn_->isPolling());
    runPolls(1);
    EXPECT_TRUE(signOn_->isPolling());
}

TEST_F(ZVBrowserSignOnTest, StartingAgainOrStoppingMakesEarlierSignOnsCountForNothing) {
    setDefaultBrowser("/Applications/Google Chrome.app");
    start();
    const std::string firstState = signOn_->stateUUID();
    // Starts again on the same object without stop() in between, so start() itself has to replace
    // the earlier timer and state.
    signOn_->start("https://idp.example/authorize?a&client_id=app&redirect_uri=r&scope=s&state=%TRANSACTIONID%",
                   {[this] { ++nextEnabled_; }, [this] { ++codesReceived_; }});
    EXPECT_NE(signOn_->stateUUID(), firstState);
    const long window = simmac::openWindow("Google Chrome", std::string("Success state=" + firstState + "&code=old"));
    runPolls(3);  // one timer only, and the first state is not this sign-on's
    EXPECT_EQ(codesReceived_, 0);
    EXPECT_TRUE(signOn_->isPolling());

    signOn_->stop();
    // Now the title matches the current state and has a code. Only the stopped timer keeps it from
    // being handed over.
    simmac::setWindowTitle(window, "Success state=" + signOn_->stateUUID() + "&code=late");
    const int pollsSoFar = polls();
    runMainLoopBriefly();
    EXPECT_EQ(polls(), pollsSoFar);
    EXPECT_EQ(codesReceived_, 0);
    EXPECT_FALSE(ZVHandOverValues::authCode());
}

TEST_F(ZVBrowserSignOnTest, APollWithoutABrowserNameStopsTheTimer) {
    setDefaultBrowser("/Applications/Google Chrome.app");
    start();
    // Calls a single poll directly, because a started sign-on has a browser name and wouldn't
    // reach this case by itself.
    signOn_->scanTitleOfBrowser({std::string(""), signOn_->stateUUID()});
    EXPECT_FALSE(signOn_->isPolling());
}

TEST_F(ZVBrowserSignOnTest, TitleValuesThatDoNotDecodeAreLeftOut) {
    setDefaultBrowser("/Applications/Google Chrome.app");
    start();
    // A broken escape in the state: no state is returned, so the title does not count.
    simmac::openWindow("Google Chrome", std::string("Success state=" + signOn_->stateUUID() + "%zz&code=abc"));
    // The code in this title is readable, yet polling goes on: a state that can't be decoded is
    // treated like a foreign one, not like the right state without a code, which would end
    // polling.
    runPolls(2);
    EXPECT_TRUE(signOn_->isPolling());
    EXPECT_EQ(codesReceived_, 0);
}

}  // namespace
