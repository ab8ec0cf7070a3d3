/*
 * Runs a browser sign-on and learns its outcome from the browser's window title. Starting one
 * builds the request URL around a fresh random state, picks the browser, opens the page there and
 * sets a repeating timer on the main loop. Each tick reads one title of that browser; a success
 * title counts only when it carries the same state, and its code then goes to ZVHandOverValues and
 * the callbacks. The browser name and the state travel with the timer, so a tick compares against
 * the sign-on that scheduled it. Stopping ends the polling and leaves the callbacks uncalled.
 */
#include "Controllers/ZVBrowserSignOn.h"

#include <array>
#include <chrono>
#include <vector>

#include "Controllers/ZVBrowserSignOnSettings.h"
#include "Model/ZVHandOverValues.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/AppleScript.h"
#include "platform/LaunchServices.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

namespace {

constexpr char kTransactionIdPlaceholder[] = "%TRANSACTIONID%";
// Both the fallback browser and the name that selects opening by script, so the two uses must stay
// the same text.
constexpr char kSafari[] = "Safari";

// Empty parts are kept: "a&b&" gives "a", "b" and "", and an empty text gives one empty part. The
// result therefore has at least one element, which lets callers use front() and back() unchecked.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again.
std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The text of part `index` after as many characters as `name` has (the name itself is not
// checked). A missing part, or one shorter than the name, gives the empty text.
std::string valueOfPart(const std::vector<std::string>& parts, size_t index, const std::string& name) {
    // The length test comes first because substr throws when its start lies beyond the end of the
    // string.
    if (index >= parts.size() || parts[index].size() < name.size()) return {};
    return parts[index].substr(name.size());
}

// A string literal of AppleScript: backslashes and double quotes escaped.
std::string appleScriptStringLiteral(const std::string& text) {
    std::string literal = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

ZVBrowserSignOn::~ZVBrowserSignOn() {
    stop();
}

ZVBrowserSignOn::SignInRequest ZVBrowserSignOn::signInRequest(const std::string& signOnURL,
                                                              const std::string& stateUUID) {
    SignInRequest request;
    // Without a '?', find gives npos and the whole URL becomes the base.
    request.base = signOnURL.substr(0, signOnURL.find('?'));
    request.google = contains(request.base, ZVGoogleOAuthAuthorizationEndpoint);

    // The placeholder is filled in before splitting, so the state read at index 4 is the generated
    // one that the poll later expects back.
    const std::vector<std::string> parts = split(replacingAll(signOnURL, kTransactionIdPlaceholder, stateUUID), '&');
    for (const auto& part : parts) ZVUtils::TVLLOG(MyTNLogLevelDebug, "string value is %@", part);

    request.state = valueOfPart(parts, 4, "state=");
    request.clientId = valueOfPart(parts, 1, "client_id=");
    request.redirectURI = valueOfPart(parts, 2, "redirect_uri=");
    request.scope = valueOfPart(parts, 3, "scope=");
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "final client ID is %@", request.clientId);
    if (request.google) request.scope = ZVGoogleUserInfoScopes;

    // Values go in as they stood in the sign-on URL, with no further escaping. Parameters after
    // the fifth are dropped.
    request.url = ZVStringWithFormat(
        "%@?response_type=code&client_id=%@&redirect_uri=%@&scope=%@&state=%@&data-requestvisibleactions=%@",
        request.base, request.clientId, request.redirectURI, request.scope, request.state, ZVGoogleAddActivityURI);
    return request;
}

// The match is exact, including case. An accepted name is also compared with the window owner's
// name while polling, so an entry has to fit both the bundle and its windows.
bool ZVBrowserSignOn::isSupportedBrowser(const std::string& applicationName) {
    static const std::array<const char*, 7> kSupported{"Google Chrome", "Google Chrome Canary",      "Chromium",
                                                       "Webkit",        "Safari Technology Preview", "Firefox",
                                                       "Safari"};
    for (const char* name : kSupported)
        if (applicationName == name) return true;
    return false;
}

std::string ZVBrowserSignOn::browserForURL(const std::string& url) {
    namespace LS = platform::LaunchServices;
    std::optional<std::string> applicationURL;
    LS::OSStatus status = LS::noErr;
    if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() >= 10)
        applicationURL = LS::copyDefaultApplicationURLForURL(url, LS::kLSRolesAll, &status);
    else
        status = LS::getApplicationForURL(url, LS::kLSRolesAll, &applicationURL);
    if (status != LS::noErr || !applicationURL) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Error (%@) - %s", "OAuthWebView", LS::statusComment(status));
        // Dropping the URL after a failure leads to the Safari fallback below.
        applicationURL.reset();
    }

    ZVUtils::TVLLOG(MyTNLogLevelDebug, "resultAppURL is %@", applicationURL);
    std::optional<std::string> name;
    if (applicationURL) {
        // ".../Google%20Chrome.app/": the bundle's file name is the second-last part.
        if (auto decoded = ZVExtensions::stringByRemovingPercentEncoding(*applicationURL)) {
            std::vector<std::string> parts = split(*decoded, '/');
            if (parts.size() >= 2) name = parts[parts.size() - 2].substr(0, parts[parts.size() - 2].find('.'));
        }
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "appName is %@", name);
    }
    if (!name || name->empty() || !isSupportedBrowser(*name)) return kSafari;
    return *name;
}

std::string ZVBrowserSignOn::safariScript(const std::string& url) {
    return ZVStringWithFormat("tell application \"Safari\"\n\tactivate\n\topen location %@\nend tell\n",
                              appleScriptStringLiteral(url));
}

// Safari is addressed by name because it may be standing in for an unsupported default browser,
// which a plain open request could reach instead. A script failure is only logged, and polling
// starts regardless.
void ZVBrowserSignOn::openURLInBrowser(const std::string& url, const std::string& browserName) {
    if (browserName != kSafari) {
        platform::Workspace::openURL(url);
        return;
    }
    const std::string script = safariScript(url);
    platform::AppleScript::Result result = platform::AppleScript::execute(script);
    if (!result.succeeded)
        ZVUtils::TVLLOG(MyTNLogLevelError, "Error: %@", script);
    else
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Result: %@", result.text);
}

void ZVBrowserSignOn::start(const std::optional<std::string>& webSSOUrl, Callbacks callbacks) {
    // Only one sign-on polls at a time: the earlier one's success must not count for this one.
    stop();
    callbacks_ = std::move(callbacks);
    stateUUID_ = ZVExtensions::randomUUID();
    SignInRequest request = signInRequest(webSSOUrl.value_or(""), stateUUID_);
    browserName_ = browserForURL(request.url);
    openURLInBrowser(request.url, browserName_);

    TimerUserInfo userInfo{browserName_, stateUUID_};
    const auto interval = std::chrono::duration_cast<platform::Clock::Duration>(
        std::chrono::duration<double>(kPollIntervalSeconds));
    // The timer holds a bare pointer to this object, which is why the destructor stops it.
    timer_ = platform::MainLoop::scheduleRepeatingTimer(interval, [this, userInfo] { scanTitleOfBrowser(userInfo); });
}

// Harmless when no timer is set, and also used from inside a tick. The stored callbacks stay until
// the next start replaces them or a code is handed over.
void ZVBrowserSignOn::stop() {
    if (timer_) platform::MainLoop::invalidateTimer(*timer_);
    timer_.reset();
}

void ZVBrowserSignOn::scanTitleOfBrowser(const TimerUserInfo& userInfo) {
    resultBrowser_.reset();
    if (!userInfo.browserName || userInfo.browserName->empty()) {
        stop();
        return;
    }
    const std::string& browser = *userInfo.browserName;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Attempting to read title from browser: %@", browser);

    namespace WL = platform::WindowList;
    std::optional<std::string> title;
    // The first usable title in list order decides; further windows of the same browser are not
    // looked at in this tick.
    for (const auto& window : WL::copyOnScreenWindowInfo()) {
        if (!window.is_object() || !window.contains(WL::kCGWindowIsOnscreen)) continue;
        auto owner = window.find(WL::kCGWindowOwnerName);
        auto name = window.find(WL::kCGWindowName);
        if (owner == window.end() || !owner->is_string() || owner->get<std::string>() != browser) continue;
        if (name == window.end() || !name->is_string()) continue;
        const std::string text = name->get<std::string>();
        if (text.empty() || text == "Focus Proxy") continue;
        title = text;
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Read title from %@", browser);
        break;
    }
    // The timer keeps running, so the next tick tries again.
    if (!title) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Could not read title of the browser");
        return;
    }
    resultBrowser_ = title;

    if (contains(*title, "Success")) {
        // "Success state=...&code=...": key and value of each part, percent escapes decoded.
        // A part that does not decode is left out.
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& part : split(*title, '&')) {
            std::vector<std::string> pieces = split(part, '=');
            auto key = ZVExtensions::stringByRemovingPercentEncoding(pieces.front());
            // A part without '=' has a single piece, which serves as both key and value.
            auto value = ZVExtensions::stringByRemovingPercentEncoding(pieces.back());
            if (key && value) values.emplace_back(*key, *value);
        }
        // Later parts with the same key replace earlier ones, as in a dictionary.
        auto valueFor = [&](const std::string& key) -> std::optional<std::string> {
            std::optional<std::string> found;
            for (const auto& [k, v] : values)
                if (k == key) found = v;
            return found;
        };
        std::optional<std::string> returnedState;
        for (const auto& entry : values)
            if (contains(entry.first, "state")) {
                returnedState = valueFor(entry.first);
                break;
            }
        // On a different state, as from a page left by an earlier sign-on, polling goes on.
        if (returnedState && *returnedState == userInfo.stateUUID) {
            stop();
            if (contains(*title, "code")) {
                // Taken out first: this sign-on hands its code over once.
                Callbacks callbacks = std::move(callbacks_);
                // A moved-from std::function has an unspecified value, so the member is emptied
                // explicitly.
                callbacks_ = {};
                if (callbacks.enableNext) callbacks.enableNext();
                platform::Workspace::activateApplication();
                authCode_ = valueFor("code");
                // Stored before codeReceived runs, so that callback can already read the code;
                // enableNext runs before it is there.
                ZVHandOverValues::setAuthCode(authCode_);
                if (callbacks.codeReceived) callbacks.codeReceived();
            }
        }
    }
    // Checked without comparing the state. Polling ends and no callback reports the refusal.
    if (contains(*title, "Denied")) stop();
}
