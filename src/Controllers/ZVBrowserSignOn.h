#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/MainLoop.h"

// The browser sign-on of a credentials entry of type 2: the sign-in URL built from the document's
// sign-on URL is opened in the user's default browser (Safari when that browser is not one we
// know), and the titles of that browser's windows are read every 3 seconds until the sign-in
// page's title reports success or denial. On success the authorization code becomes the hand-over
// value `authCode` for the credentials operation.
//
// Toolkit-free and main-thread only: the wizard controller owns one, starts it on Next and stops
// it whenever the wizard starts over (retry, start from the beginning, flush, revert). Neither the
// window titles nor the code are ever written to the log.
class ZVBrowserSignOn {
public:
    struct Callbacks {
        // The page reported success with a code: the wizard enables Next.
        std::function<void()> enableNext;
        // Then, once per start: the code is in `authCode` and handed over; the wizard queues the
        // operation this sign-on was started for.
        std::function<void()> codeReceived;
    };

    // The parts of a sign-on URL and the sign-in URL made from them.
    struct SignInRequest {
        std::string base;          // the text before the first "?"
        bool google = false;       // the base holds Google's authorization endpoint
        std::string clientId;      // from part 1, after "client_id="
        std::string redirectURI;   // from part 2, after "redirect_uri="
        std::string scope;         // from part 3, after "scope=" (Google's scopes for Google)
        std::string state;         // from part 4, after "state="
        std::string url;           // the sign-in URL
    };

    // What the timer hands each poll ("browserName", "stateUUID").
    struct TimerUserInfo {
        std::optional<std::string> browserName;
        std::string stateUUID;
    };

    static constexpr double kPollIntervalSeconds = 3.0;

    ZVBrowserSignOn() = default;
    ~ZVBrowserSignOn();
    ZVBrowserSignOn(const ZVBrowserSignOn&) = delete;
    ZVBrowserSignOn& operator=(const ZVBrowserSignOn&) = delete;

    // OAuthWebView: builds the sign-in URL from the sign-on URL (nil reads as empty) with a new
    // state, opens it in the browser and starts polling. A sign-on already polling is stopped
    // first, so a late title of the earlier one can no longer count.
    void start(const std::optional<std::string>& webSSOUrl, Callbacks callbacks);
    // Invalidates the poll timer (scanWebTitleTimer); nothing of this sign-on happens afterwards.
    void stop();
    bool isPolling() const { return timer_.has_value(); }

    // scanTitleOfBrowser: one poll.
    void scanTitleOfBrowser(const TimerUserInfo& userInfo);

    // The window title read last (resultBrowser), nil after a poll that found none.
    const std::optional<std::string>& resultBrowser() const { return resultBrowser_; }
    // The code captured by the last successful sign-on.
    const std::optional<std::string>& authCode() const { return authCode_; }
    // The state and browser of the sign-on started last.
    const std::string& stateUUID() const { return stateUUID_; }
    const std::string& browserName() const { return browserName_; }

    // ---- the steps, on their own ----
    // Steps 1 to 7: the URL with every "%TRANSACTIONID%" replaced by the state, split at "&",
    // the parts taken by position.
    static SignInRequest signInRequest(const std::string& signOnURL, const std::string& stateUUID);
    // isSupportedBrowser: exact, case-sensitive names.
    static bool isSupportedBrowser(const std::string& applicationName);
    // Steps 8 to 10: the default browser's application name for the URL, or "Safari".
    static std::string browserForURL(const std::string& url);
    // Step 11: Safari through AppleScript, any other browser through the system's default handler.
    static void openURLInBrowser(const std::string& url, const std::string& browserName);
    // The AppleScript that has Safari open the URL (an escaped string literal).
    static std::string safariScript(const std::string& url);

private:
    Callbacks callbacks_;
    std::optional<platform::MainLoop::TimerId> timer_;
    std::optional<std::string> resultBrowser_;
    std::optional<std::string> authCode_;
    std::string stateUUID_;
    std::string browserName_;
};
