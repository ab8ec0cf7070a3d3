#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <nlohmann/json.hpp>

#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/ZVHandOverValues.h"
#include "SignedSampleRunFixture.h"
#include "StandInBrowser.h"
#include "Utils/ZVKeychainUtils.h"
#include "VirtualClock.h"
#include "WindowServer.h"
#include "platform/Workspace.h"

namespace {

constexpr char kLogin[] = "sso.user";

// The sample document with its credentials action turned into a browser sign-on at the peers'
// sign-on page.
std::string signOnDocument(std::string document, const std::string& webSSOUrl) {
    const std::string credentials = "<credentials>";
    const std::string enrollment = "<TLSEnrollment>";
    size_t at = document.find(credentials);
    if (at == std::string::npos) return {};
    document.replace(at, credentials.size(), "<credentials type=\"2\">");
    at = document.find(enrollment);
    if (at == std::string::npos) return {};
    std::string escaped;
    for (char c : webSSOUrl) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    document.insert(at + enrollment.size(), "<webSSOUrl>" + escaped + "</webSSOUrl>");
    return document;
}

}  // namespace

// A browser sign-on run: the wizard opens the peers' sign-on page in the Mac's default browser
// (the stand-in browser playing Google Chrome), reads the page's title from the window list, and
// the credentials operation enrolls with the code the page gave out.
class BrowserSignOnRunTest : public SignedSampleRunFixture {
protected:
    void SetUp() override {
        SignedSampleRunFixture::SetUp();
        ZVHandOverValues::setAuthCode(std::nullopt);
        addUser(kLogin, "unused-password");
        // The sample's checks and software pass on this Mac, so its walk reaches the sign-on.
        prepareSampleMac();
        simmac::useStandInBrowser({"Google Chrome", "com.google.Chrome", "/Applications/Google Chrome.app"});
    }
    void TearDown() override {
        ZVHandOverValues::setAuthCode(std::nullopt);
        SignedSampleRunFixture::TearDown();
    }

    std::string webSSOUrl() {
        return signOn().authorizationURL() +
               "?access_type=online&client_id=vantrel-mac&redirect_uri=urn:ietf:wg:oauth:2.0:oob&scope=email"
               "&state=%TRANSACTIONID%";
    }

    void launch(HeadlessDriver& driver) {
        std::string document = signOnDocument(sampleDocument(), webSSOUrl());
        ASSERT_FALSE(document.empty());
        ASSERT_TRUE(documents().launch(driver, document));
    }

    ScopedVirtualClock clock_;
};

TEST_F(BrowserSignOnRunTest, TheSignOnCodeFromTheBrowserEnrollsTheSignedInUser) {
    signOn().setUser(kLogin);
    HeadlessDriver driver;
    launch(driver);

    // The sample's walk with Next on the sign-on prompt in place of typed credentials: the browser
    // signs in and the wizard goes on by itself.
    std::vector<HeadlessDriver::Step> walk = sampleWalk();
    ASSERT_EQ(walk[1].what, "fill the credentials prompt");
    walk.erase(walk.begin() + 1);
    ASSERT_TRUE(driver.run(walk, std::chrono::minutes(3))) << driver.failure();
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));

    // The sign-in URL went to the default browser, whose page gave out one code.
    int opened = 0;
    for (const auto& request : platform::Workspace::recordedRequests())
        if (request.value("request", "") == "openURL") {
            ++opened;
            EXPECT_EQ(request["url"].get<std::string>().rfind(signOn().authorizationURL() + "?response_type=code&client_id=vantrel-mac", 0), 0u);
        }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(signOn().codesIssued(), 1);

    // One enroll request, without a login, accepted for the signed-in user; the identity is in
    // the login keychain, issued by the peers' authority.
    auto enrolls = peers().record().requestsTo(peers::EnrollmentService::kEndpoint);
    ASSERT_EQ(enrolls.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(enrolls[0].body)["identity"], "");
    auto outcomes = enrollment().outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].login, kLogin);
    EXPECT_EQ(outcomes[0].error, 0);
    ASSERT_TRUE(outcomes[0].issued);
    EXPECT_EQ(X509_verify(outcomes[0].issued.get(), X509_get0_pubkey(peers().authority().intermediate().get())), 1);
    std::vector<ZVIdentityDictionaryPtr> identities;
    ASSERT_EQ(ZVKeychainUtils::retrieveIdentities(&identities, "Tornvale Vantrel - " + ZVKeychainUtils::calculateSHA("") + " - ",
                                                  std::nullopt),
              0);
    EXPECT_EQ(identities.size(), 1u);

    // Neither the browser's title nor the code reached the log.
    auto code = ZVHandOverValues::authCode();
    ASSERT_TRUE(code);
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(*code), std::string::npos) << line;
        EXPECT_EQ(line.find("Success state="), std::string::npos) << line;
    }
}

TEST_F(BrowserSignOnRunTest, ADeniedSignOnLeavesOnlyCancel) {
    signOn().setUser(kLogin);
    signOn().setDenied(true);
    HeadlessDriver driver;
    launch(driver);
    ASSERT_TRUE(driver.run({HeadlessDriver::pressNext(), HeadlessDriver::pressNext(),
                            HeadlessDriver::waitUntil("the browser shows the denial",
                                                      [](HeadlessDriver&) {
                                                          for (const auto& window : simmac::windows())
                                                              if (window.title && window.title->starts_with("Denied"))
                                                                  return true;
                                                          return false;
                                                      })},
                           std::chrono::minutes(1)))
        << driver.failure();
    driver.runUntil([] { return false; }, std::chrono::milliseconds(200));  // a few more polls
    EXPECT_FALSE(driver.state().nextButton.enabled);
    EXPECT_TRUE(driver.controller()->pendingOperation());
    EXPECT_TRUE(peers().record().requestsTo(peers::EnrollmentService::kEndpoint).empty());
}

TEST_F(BrowserSignOnRunTest, StartingOverStopsTheSignOnSoALateSuccessQueuesNothing) {
    signOn().setUser(kLogin);
    // A browser that only records the URL: the test decides what its window shows, and when.
    editMachine([](nlohmann::json& m) { m.erase("standInBrowsers"); });
    HeadlessDriver driver;
    launch(driver);
    ASSERT_TRUE(driver.run({HeadlessDriver::pressNext(), HeadlessDriver::pressNext(),
                            HeadlessDriver::waitUntil("the sign-on polls",
                                                      [](HeadlessDriver& d) {
                                                          return d.controller()->browserSignOn().isPolling();
                                                      })}))
        << driver.failure();
    const std::string firstState = driver.controller()->browserSignOn().stateUUID();
    auto firstOperation = driver.controller()->pendingOperation();
    ASSERT_TRUE(firstOperation);

    driver.controller()->startFromBeginning();
    EXPECT_FALSE(driver.controller()->browserSignOn().isPolling());
    ASSERT_TRUE(driver.run({HeadlessDriver::pressNext(), HeadlessDriver::waitUntil("the sign-on prompt again", [&](HeadlessDriver& d) {
        return d.controller()->pendingOperation() && d.controller()->pendingOperation() != firstOperation;
    })}))
        << driver.failure();

    // The first sign-on's page answers only now.
    simmac::openWindow("Google Chrome", "Success state=" + firstState + "&code=late-code");
    driver.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(driver.controller()->pendingOperation());
    EXPECT_NE(driver.controller()->pendingOperation(), firstOperation);
    EXPECT_FALSE(ZVHandOverValues::authCode());
    EXPECT_TRUE(peers().record().requestsTo(peers::EnrollmentService::kEndpoint).empty());
}
