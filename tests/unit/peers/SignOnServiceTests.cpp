#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Controllers/ZVBrowserSignOn.h"
#include "PeersFixture.h"
#include "Requests/ZVHTTPClient.h"
#include "StandInBrowser.h"
#include "Utils/ZVBase64.h"
#include "WindowServer.h"
#include "platform/AppleScript.h"
#include "platform/Workspace.h"

using nlohmann::json;

namespace {

// The app's sign-in URL for the peers' page with the given state.
std::string signInURL(const std::string& authorizationURL, const std::string& state) {
    return ZVBrowserSignOn::signInRequest(authorizationURL + "?access_type=online&client_id=vantrel&redirect_uri=urn:"
                                                             "ietf:wg:oauth:2.0:oob&scope=email&state=%TRANSACTIONID%",
                                          state)
        .url;
}

std::optional<std::string> titleOf(const std::string& html) {
    std::smatch match;
    if (!std::regex_search(html, match, std::regex("<title>([^<]*)</title>"))) return std::nullopt;
    return match[1].str();
}

// The title of the front window of the application once it no longer reads "Untitled" (the
// stand-in browser is another process: wait for it in real time, with a limit).
std::optional<std::string> loadedTitle(const std::string& owner) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        for (const auto& window : simmac::windows())
            if (window.owner == owner && window.title && *window.title != "Untitled") return window.title;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

class SignOnServiceTests : public PeersFixture {
protected:
    void SetUp() override {
        PeersFixture::SetUp();
        addUser("alice", "correct horse");
    }

    ZVHTTPResponse get(const std::string& url) {
        ZVHTTPRequest request;
        request.url = url;
        return ZVHTTPClient::send(request);
    }

    // An enroll request whose only secret is the sign-on code (no login, as the app sends it
    // after a browser sign-on) and whose certificate request does not read: a known code gets
    // past the user check and is refused for the request (5/1); an unknown one is refused as a
    // wrong secret (4/1).
    json enrollWithCode(const std::string& code) {
        json records = json::array({{{"type", 0}, {"value", code}}});
        json body = {{"version", "1.3"},
                     {"type", "enroll"},
                     {"identity", ""},
                     {"challenge", ZVBase64::encode(records.dump())},
                     {"certificateRequests", json::array({ZVBase64::encode(std::string("not a request"))})}};
        ZVHTTPRequest request;
        request.method = "POST";
        request.url = enrollmentURL();
        request.body = body.dump();
        request.headers = {{"Content-Type", "application/json"}};
        return json::parse(ZVHTTPClient::send(request).body, nullptr, false);
    }
};

TEST_F(SignOnServiceTests, StandInBrowserSignsInAndTheCodeEnrollsItsUserOnce) {
    signOn().setUser("alice");
    simmac::useStandInBrowser({"Google Chrome", "com.google.Chrome", "/Applications/Google Chrome.app"});
    ASSERT_TRUE(platform::Workspace::openURL(signInURL(signOn().authorizationURL(), "S-1")));

    auto title = loadedTitle("Google Chrome");
    ASSERT_TRUE(title);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*title, match, std::regex("Success state=S-1&code=4%2F([A-Za-z0-9_-]+)"))) << *title;
    const std::string code = "4/" + match[1].str();
    EXPECT_EQ(signOn().codesIssued(), 1);

    json first = enrollWithCode(code);
    EXPECT_EQ(first["error"], 5) << first.dump();
    json again = enrollWithCode(code);
    EXPECT_EQ(again["error"], 4) << again.dump();
    EXPECT_EQ(again["detailedError"], 1);
    ASSERT_FALSE(enrollment().outcomes().empty());
    EXPECT_EQ(enrollment().outcomes().front().login, "alice");
}

TEST_F(SignOnServiceTests, SafariScriptedToOpenTheLocationLoadsThePageToo) {
    signOn().setUser("alice");
    simmac::useStandInBrowser({"Safari", "com.apple.Safari", "/Applications/Safari.app"});
    auto result = platform::AppleScript::execute(ZVBrowserSignOn::safariScript(signInURL(signOn().authorizationURL(), "S-2")));
    ASSERT_TRUE(result.succeeded) << result.errorMessage;
    auto title = loadedTitle("Safari");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->rfind("Success state=S-2&code=", 0), 0u) << *title;
}

TEST_F(SignOnServiceTests, DeniedOrIncompleteRequestsGetNoCode) {
    // Configured through peers.json: the user is there but the page denies.
    std::ofstream(peers().faults().file()) << R"({"signOn": {"user": "alice", "deny": true}})";
    ZVHTTPResponse denied = get(signInURL(signOn().authorizationURL(), "S%203"));
    EXPECT_EQ(denied.status, 200);
    EXPECT_EQ(titleOf(denied.body), "Denied error=access_denied&amp;state=S%203");

    std::ofstream(peers().faults().file()) << R"({"signOn": {}})";
    ZVHTTPResponse nobody = get(signInURL(signOn().authorizationURL(), "S-4"));
    EXPECT_EQ(titleOf(nobody.body), "Denied error=access_denied&amp;state=S-4");

    signOn().setUser("alice");
    ZVHTTPResponse incomplete = get(signOn().authorizationURL() + "?client_id=vantrel&state=S-5");
    EXPECT_EQ(incomplete.status, 400);
    EXPECT_EQ(titleOf(incomplete.body), "Error invalid_request");
    EXPECT_EQ(signOn().codesIssued(), 0);
}

TEST_F(SignOnServiceTests, StandInBrowserShowsAFailureWhenNoPageCame) {
    simmac::useStandInBrowser({"Google Chrome", "com.google.Chrome", "/Applications/Google Chrome.app"});
    peers().stop();
    ASSERT_TRUE(platform::Workspace::openURL(signInURL(signOn().authorizationURL(), "S-6")));
    EXPECT_EQ(loadedTitle("Google Chrome"), "Failed to open page");
}

}  // namespace
