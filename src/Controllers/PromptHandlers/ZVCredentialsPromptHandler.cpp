/*
 * Holds the state of a credentials prompt as plain values (texts, frames, hidden flags) and calls
 * the change observer after updates, so the logic runs without a view layer. awakeFromNib fills
 * the prompt through preparePrompt, which hides what the credential types do not need and lays out
 * the rest. Typed text enters through typeText, which also updates the Next button. Next first
 * stores the trimmed input in the shared ZVActionsContext, under the UUID of the first credential,
 * then may send a report and check the format of the user name, which can hold the prompt open.
 */
#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Controllers/PromptHandlers/ZVCredentialsPromptRootView.h"
#include "Controllers/PromptHandlers/ZVIdentityFormatCheck.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Requests/ZVReportPost.h"
#include "Requests/ZVRequestBuilder.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/UserDefaults.h"

namespace {

constexpr char kUserDescriptionDefault[] = "userDescription";

// The view description "ZVCredentialsView": its frame and the frames its items have as loaded.
constexpr ZVRect kViewFrame{0, 0, 442, 260};
// y counts upward from the bottom of the 260-high view: the title at 214 is at the top, and the
// three label rows follow 32 apart at 172, 140 and 108. Each field starts 3 below its label.
constexpr ZVRect kTitleFrame{20, 214, 402, 34};
constexpr ZVRect kUserNameLabelFrame{20, 172, 100, 17};
constexpr ZVRect kUserNameFieldFrame{128, 169, 294, 22};
constexpr ZVRect kPasswordLabelFrame{20, 140, 100, 17};
constexpr ZVRect kPasswordFieldFrame{128, 137, 294, 22};
constexpr ZVRect kDescriptionLabelFrame{20, 108, 100, 17};
constexpr ZVRect kDescriptionFieldFrame{128, 105, 294, 22};
constexpr ZVRect kCheckboxFrame{128, 78, 200, 18};
constexpr ZVRect kErrorFrame{20, 20, 402, 34};
// The explanation shown for a browser sign-on.
constexpr ZVRect kLocalTextFrame{27, 110, 388, 98};
// The title never grows beyond two lines.
constexpr double kMaxTitleHeight = 34;

// Without a view layer: an average glyph advance and the line height of the system font.
constexpr double kEstimatedAdvance = 7;
constexpr double kEstimatedLineHeight = 17;

std::string trimmedString(const std::string& text) {
    return ZVExtensions::trimmedWhitespace(text);
}

bool isTenTenOrLater() {
    const int major = ZVUtils::osMajorVersion();
    // The major number is tested first because 11.0 has a minor number below 10 and still counts
    // as later.
    return major > 10 || (major == 10 && ZVUtils::osMinorVersion() >= 10);
}

}  // namespace

ZVCredentialsPromptHandler::ZVCredentialsPromptHandler(std::shared_ptr<ZVCredentialsAction> action)
    : ZVOperationPromptBaseHandler("ZVCredentialsView"),
      action_(std::move(action)),
      rootView_(std::make_shared<ZVCredentialsPromptRootView>()) {
    viewFrame_ = kViewFrame;
    promptTitle_.frame = kTitleFrame;
    usernameLabel_.frame = kUserNameLabelFrame;
    login_.frame = kUserNameFieldFrame;
    passwordLabel_.frame = kPasswordLabelFrame;
    password_.frame = kPasswordFieldFrame;
    // Both password fields occupy the same place and at most one is shown, so switching between
    // them does not move anything.
    passwordVisible_.frame = kPasswordFieldFrame;
    passwordVisible_.hidden = true;
    userDescriptionLabel_.frame = kDescriptionLabelFrame;
    userDescription_.frame = kDescriptionFieldFrame;
    showPasswordCheckbox_.frame = kCheckboxFrame;
    errorMessage_.frame = kErrorFrame;
    // Estimates from the byte count of the text, enough to lay out the prompt when no real font
    // metrics are set.
    metrics_.labelWidth = [](const std::string& text) { return kEstimatedAdvance * static_cast<double>(text.size()); };
    metrics_.titleHeight = [](const std::string& text, double width) {
        // A title of 100 bytes in the 402-wide frame gives 700 / 402, rounded up to 2 lines and 34
        // high. An empty title still counts as one line, and a width of zero or less does not
        // divide.
        double lines = width > 0 ? std::ceil(kEstimatedAdvance * static_cast<double>(text.size()) / width) : 1;
        return std::max(1.0, lines) * kEstimatedLineHeight;
    };
}

std::shared_ptr<ZVCredentialsPromptHandler> ZVCredentialsPromptHandler::make(
    std::shared_ptr<ZVCredentialsAction> action, std::shared_ptr<ZVCloudConfig> cloudConfig) {
    auto prompt = std::make_shared<ZVCredentialsPromptHandler>(std::move(action));
    prompt->setCloudConfig(std::move(cloudConfig));
    return prompt;
}

ZVCredentialsPromptHandler::~ZVCredentialsPromptHandler() {
    // The observer block captures this, so it must not outlive the prompt.
    if (rootViewObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*rootViewObserver_);
}

std::shared_ptr<ZVCloudConfig> ZVCredentialsPromptHandler::cloudConfig() const {
    std::lock_guard<std::mutex> lock(cloudConfigMutex_);
    // The lock covers the copying of the pointer only; the caller's copy then keeps the document
    // alive even if another one is set meanwhile.
    return cloudConfig_;
}

void ZVCredentialsPromptHandler::setCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig) {
    std::lock_guard<std::mutex> lock(cloudConfigMutex_);
    cloudConfig_ = std::move(cloudConfig);
}

// ---- texts -----------------------------------------------------------------------------------

std::optional<std::string> ZVCredentialsPromptHandler::text(const std::string& resourceID) const {
    return ZVLanguageResourceManager::sharedManager().textForID(resourceID, action_);
}

bool ZVCredentialsPromptHandler::flag(const std::string& resourceID) const {
    return ZVLanguageResourceManager::sharedManager().boolForID(resourceID, action_);
}

void ZVCredentialsPromptHandler::localizeControls() {
    showPasswordCheckbox_.text = text("IDS_SHOW_PASSWORD").value_or("");
}

// ---- loading the view ------------------------------------------------------------------------

void ZVCredentialsPromptHandler::awakeFromNib() {
    localizeControls();
    // The text-change notifications of the three observed fields arrive through typeText.
    rootViewObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        ZVCredentialsPromptRootViewDidMoveToWindowNotification, rootView_.get(),
        [this](const platform::Notification&) {
            if (inWindow_) makeFirstResponder(Field::Login);
            changed();
        });
    preparePrompt();
}

std::shared_ptr<ZVCredentials> ZVCredentialsPromptHandler::firstCredentials() const {
    if (!action_ || !action_->credentials() || action_->credentials()->empty()) return nullptr;
    return action_->credentials()->front();
}

std::optional<std::string> ZVCredentialsPromptHandler::credentialsUUID() const {
    auto first = firstCredentials();
    if (!first || !first->uuid()) return std::nullopt;
    // Asking for the UUID also makes sure the context has an entry for it, which the callers go on
    // to read or update.
    ZVActionsContext::sharedContext().ensureCredentialsForUUID(*first->uuid());
    return first->uuid();
}

void ZVCredentialsPromptHandler::preparePrompt() {
    // The login text is not cleared here; it is replaced further down when the context holds a
    // name.
    password_.text.clear();
    passwordVisible_.text.clear();
    currentPassword_.clear();
    errorMessage_.text.clear();
    userDescription_.text.clear();

    bool hideUserName = false;
    browserSignOn_ = false;
    if (action_ && action_->credentials()) {
        for (const auto& credentials : *action_->credentials()) {
            if (!credentials) continue;
            // One credential of either type hides the user name for the whole prompt, whatever the
            // others are.
            if (credentials->type() == ZVCredentialTypePreSharedKey ||
                credentials->type() == ZVCredentialTypeBrowserSignOn)
                hideUserName = true;
            if (credentials->type() == ZVCredentialTypeBrowserSignOn) browserSignOn_ = true;
        }
    }
    if (hideUserName) {
        usernameLabel_.hidden = true;
        login_.hidden = true;
    }
    if (browserSignOn_) {
        password_.hidden = true;
        passwordLabel_.hidden = true;
        passwordVisible_.hidden = true;
        errorMessage_.hidden = true;
        promptTitle_.hidden = true;
        // For a browser sign-on this explanation takes over the text of the title, which is hidden
        // above.
        localText_ = ZVPromptControl{text("IDS_ENTER_CREDENTIALS").value_or(""), false, kLocalTextFrame, std::nullopt};
    }
    // A true value hides the description field and its label; layOut later reads the hidden state
    // to place the checkbox.
    const bool descriptionHidden = flag("IDS_SHOW_USER_DESCRIPTION");
    userDescription_.hidden = descriptionHidden;
    userDescriptionLabel_.hidden = descriptionHidden;

    // A second prompt for the same credential shows the name typed before.
    if (auto uuid = credentialsUUID()) {
        auto entry = ZVActionsContext::sharedContext().credentialsForUUID(*uuid);
        if (entry && entry->login && !entry->login->empty()) login_.text = *entry->login;
    }
    // Outside a window there is nothing to focus yet; the observer set in awakeFromNib does it
    // once the view has moved into one.
    if (inWindow_) makeFirstResponder(Field::Login);
    // Must follow the hiding and the restored name, because it reads both. The password was just
    // cleared, so a credential that needs one keeps Next disabled until the user types.
    updateNextButtonEnabled();

    if (flag("IDS_BOOL_HIDE_SHOW_PASSWORD")) showPasswordCheckbox_.hidden = true;

    promptTitle_.text = text("IDS_ENTER_CREDENTIALS").value_or("");
    // Measured after the text is set, at the width the frame already has; a one-line title shrinks
    // the frame to 17 with the estimated metrics.
    promptTitle_.frame.height =
        std::min(metrics_.titleHeight(promptTitle_.text, promptTitle_.frame.width), kMaxTitleHeight);

    usernameLabel_.text = text("IDS_ENTER_USERNAME").value_or("");
    passwordLabel_.text = text("IDS_ENTER_PASSWORD").value_or("");
    userDescriptionLabel_.text = text("IDS_USER_DESCRIPTION").value_or("");
    if (isTenTenOrLater()) {
        login_.accessibilityDescription = text("IDS_ENTER_USERNAME");
        password_.accessibilityDescription = text("IDS_ENTER_PASSWORD");
        passwordVisible_.accessibilityDescription = text("IDS_ENTER_PASSWORD");
        userDescription_.accessibilityDescription = text("IDS_USER_DESCRIPTION");
    }

    // Comes after all label texts are set, since the label column is as wide as the widest of
    // them.
    layOut(hideUserName, browserSignOn_);
    if (browserSignOn_) showPasswordCheckbox_.hidden = true;
    changed();
}

void ZVCredentialsPromptHandler::layOut(bool hideUserName, bool browserSignOn) {
    // All three labels count, hidden ones included.
    const double labelColumn = std::max({metrics_.labelWidth(usernameLabel_.text),
                                         metrics_.labelWidth(passwordLabel_.text),
                                         metrics_.labelWidth(userDescriptionLabel_.text)});
    usernameLabel_.frame.width = labelColumn;
    passwordLabel_.frame.width = labelColumn;
    // Without a user name the rows move up by one: the password takes the name's row and the
    // description the password's.
    if (hideUserName) passwordLabel_.frame.y = usernameLabel_.frame.y;
    userDescriptionLabel_.frame.width = labelColumn;
    // Taken from the loaded frame, because passwordLabel_ itself was moved just above.
    if (hideUserName) userDescriptionLabel_.frame.y = std::trunc(kPasswordLabelFrame.y);
    // Does not add up over repeated layouts: a browser sign-on also hides the user name, so y was
    // set afresh on the line before (140, then 120).
    if (browserSignOn) userDescriptionLabel_.frame.y -= 20;

    // With a widest label of 98 the fields start at 20 + 98 + 8 = 126 and are 442 - 126 - 20 = 296
    // wide, which keeps a margin of 20 on the right.
    const double left = usernameLabel_.frame.x + labelColumn + 8;
    const double fieldWidth = viewFrame_.width - left - 20;
    login_.frame.x = left;
    login_.frame.width = fieldWidth;
    password_.frame.x = left;
    password_.frame.width = fieldWidth;
    // Has to precede the copy of this y to passwordVisible_ below, or the two password fields
    // would part.
    if (hideUserName) password_.frame.y = login_.frame.y;
    passwordVisible_.frame.x = left;
    passwordVisible_.frame.width = fieldWidth;
    passwordVisible_.frame.y = password_.frame.y;
    userDescription_.frame.x = left;
    userDescription_.frame.width = fieldWidth;
    if (hideUserName) userDescription_.frame.y = std::trunc(kPasswordFieldFrame.y);
    if (browserSignOn) userDescription_.frame.y -= 20;

    showPasswordCheckbox_.frame.x = left;
    // The checkbox goes 8 below the last visible field. With the description hidden that is the
    // password: 137 - 22 - 8 = 107, or 139 when the password has moved up to 169. With name and
    // description both shown neither branch applies and the loaded y of 78 stays.
    if (userDescription_.hidden)
        showPasswordCheckbox_.frame.y = password_.frame.y - password_.frame.height - 8;
    else if (hideUserName)
        showPasswordCheckbox_.frame.y = userDescription_.frame.y - userDescription_.frame.height - 8;
}

// ---- typing ----------------------------------------------------------------------------------

void ZVCredentialsPromptHandler::typeText(Field field, std::string typed) {
    switch (field) {
        case Field::Login: login_.text = std::move(typed); break;
        case Field::Password: password_.text = std::move(typed); break;
        case Field::PasswordVisible: passwordVisible_.text = std::move(typed); break;
        case Field::UserDescription:
            // The description field is not observed: its text is read at Next.
            userDescription_.text = std::move(typed);
            // Returns without textDidChange: a description neither clears the error nor affects
            // the Next button.
            changed();
            return;
    }
    textDidChange(field);
}

void ZVCredentialsPromptHandler::textDidChange(Field field) {
    // Typing in any observed field removes the error of the last attempt; the name is checked
    // again at the next press of Next.
    errorMessage_.text.clear();
    // The two password fields are bound to one password, so both always show what was typed last.
    if (field == Field::Password || field == Field::PasswordVisible) {
        // Taken from the field that was typed in before either is overwritten; reading the other
        // one would bring back the old text.
        currentPassword_ = field == Field::Password ? password_.text : passwordVisible_.text;
        password_.text = currentPassword_;
        passwordVisible_.text = currentPassword_;
    }
    updateNextButtonEnabled();
    changed();
}

void ZVCredentialsPromptHandler::updateNextButtonEnabled() {
    // Without a list of credentials the button keeps its present state.
    if (!action_ || !action_->credentials()) return;
    // Each credential sets the button again, so with several the last one that is not null
    // decides.
    for (const auto& credentials : *action_->credentials()) {
        if (!credentials) continue;
        if (credentials->type() == ZVCredentialTypeBrowserSignOn) {
            setNextButtonEnabled(true);
        } else {
            // A hidden name field counts as filled. Text of blanks only counts as empty, since
            // commitCredentials would store it trimmed. Testing password_ alone is enough because
            // textDidChange keeps both password fields equal.
            const bool userName = !trimmedString(login_.text).empty() || login_.hidden;
            setNextButtonEnabled(userName && !trimmedString(password_.text).empty());
        }
    }
}

void ZVCredentialsPromptHandler::showPasswordAction(bool show) {
    setShowPassword(show);
}

void ZVCredentialsPromptHandler::setShowPassword(bool show) {
    // Setting the same state again must not request the focus a second time.
    if (show == showPassword_) return;
    // Whoever was typing the password goes on typing it in the field that becomes visible.
    const bool editingPassword = firstResponder_ == Field::Password || firstResponder_ == Field::PasswordVisible;
    showPassword_ = show;
    // A browser sign-on keeps both password fields hidden; only the flag changes then.
    if (!browserSignOn_) {
        password_.hidden = show;
        passwordVisible_.hidden = !show;
    }
    if (editingPassword) makeFirstResponder(show ? Field::PasswordVisible : Field::Password);
    changed();
}

void ZVCredentialsPromptHandler::makeFirstResponder(Field field) {
    firstResponder_ = field;
    // Counts repeated requests for the same field too, which firstResponder_ alone would not show.
    ++firstResponderRequests_;
}

void ZVCredentialsPromptHandler::rootViewDidMoveToWindow(bool inWindow) {
    // Set before the view is told, because the observer from awakeFromNib reads it to decide
    // whether to focus the login field.
    inWindow_ = inWindow;
    rootView_->viewDidMoveToWindow();
}

void ZVCredentialsPromptHandler::setErrorMessage(const std::optional<std::string>& message) {
    // Without a message the old text and the focus stay as they are, and no change is reported.
    if (!message) return;
    errorMessage_.text = *message;
    // The only error is about the user name: the user goes on in the field that needs mending
    // (the password field when there is no user name), wherever the press of Next left the focus.
    if (!login_.hidden)
        makeFirstResponder(Field::Login);
    else if (!browserSignOn_)
        makeFirstResponder(showPassword_ ? Field::PasswordVisible : Field::Password);
    changed();
}

void ZVCredentialsPromptHandler::changed() {
    if (changeObserver_) changeObserver_();
}

// ---- Next ------------------------------------------------------------------------------------

void ZVCredentialsPromptHandler::commitCredentials() {
    // Every credential in the loop below writes to the entry of this one UUID, the first
    // credential's, so a later one overwrites what an earlier one stored. Without a UUID nothing
    // is stored.
    auto uuid = credentialsUUID();
    if (!uuid || !action_ || !action_->credentials()) return;
    const std::string login = trimmedString(login_.text);
    // Blanks around the password are dropped as well, so a password cannot begin or end with one.
    const std::string pass = trimmedString(password_.text);
    const std::string description = trimmedString(userDescription_.text);
    for (const auto& credentials : *action_->credentials()) {
        if (!credentials) continue;
        ZVActionsContext::sharedContext().updateCredentialsForUUID(*uuid, [&](ZVCredentialsEntry& entry) {
            // Other types store what was typed, with an empty login when the name is hidden. A
            // pre-shared key leaves the login alone: it stores the typed key if it requires a
            // prompt, otherwise the configured one. With no configured key either, the entry is
            // left as it was.
            if (credentials->type() != ZVCredentialTypePreSharedKey) {
                entry.login = login;
                entry.pass = pass;
                entry.userDescription = description;
            } else if (credentials->requiresPrompt()) {
                entry.pass = pass;
                entry.userDescription = description;
            } else if (credentials->psk() && !credentials->psk()->empty()) {
                entry.pass = *credentials->psk();
                entry.userDescription = description;
            }
        });
    }
}

bool ZVCredentialsPromptHandler::mainControllerWillPerformNext() {
    // Must come first: the format check below reads the login back from the context, not from the
    // field.
    commitCredentials();
    if (ZVUtils::isRunningLionOrGreater() && !trimmedString(userDescription_.text).empty())
        sendDeviceReportWithUserDescription();

    auto first = firstCredentials();
    // With no credential there is nothing to check, and Next goes ahead.
    if (!first) return true;
    if (first->type() == ZVCredentialTypeBrowserSignOn) {
        // Stored as typed, while the context entry holds the trimmed description. A browser
        // sign-on ends here, before the format check.
        platform::UserDefaults::standard().setString(kUserDescriptionDefault, userDescription_.text);
        return true;
    }
    auto uuid = credentialsUUID();
    // The name is checked only when the first credential asks for it; the other credentials'
    // settings are not consulted.
    if (!first->useRegEx() || !uuid) return true;
    auto entry = ZVActionsContext::sharedContext().credentialsForUUID(*uuid);
    if (!entry || !entry->login) return true;

    ZVIdentityFormatCheck::Result result =
        ZVIdentityFormatCheck::check(*first, *entry->login, ZVUtils::isRunningLionOrGreater());
    if (result.rewritten) {
        // The rewritten name is stored even when the check did not pass. The login field keeps the
        // typed text, so the next press of Next commits that text and checks it anew.
        ZVActionsContext::sharedContext().updateCredentialsForUUID(
            *uuid, [&](ZVCredentialsEntry& stored) { stored.login = *result.rewritten; });
        ZVNSLog("Credentials username is %@", *result.rewritten);
    }
    if (!result.passed) {
        // When the message has no text, setErrorMessage shows nothing, but returning false still
        // keeps the user on the prompt.
        setErrorMessage(text("IDS_MESSAGE_INVALID_IDENTITY_FORMAT"));
        return false;
    }
    return true;
}

void ZVCredentialsPromptHandler::sendDeviceReportWithUserDescription() {
    // This copy keeps the document alive through the whole method, even if setCloudConfig replaces
    // it meanwhile. Without a document no report is sent.
    std::shared_ptr<ZVCloudConfig> document = cloudConfig();
    if (!document) return;
    // A standard exception while building or posting is logged and goes no further, so it cannot
    // keep Next from completing.
    try {
        ZVNSLog("Sending report with %@", std::string("ZVCredentialsPromptHandler"));
        std::optional<std::string> report = ZVRequestBuilder::buildReportJSONForCloudConfig(*document);
        ZVNSLog("Report Content %@", report);
        const auto& configuration = document->deviceConfigurations();
        // The outcome reaches nobody: a report that cannot be sent is dropped.
        ZVReportPost::postJSON(configuration ? configuration->reportingDetails() : nullptr, report,
                               [](const std::optional<std::string>& reply) { ZVNSLog("result %@", reply); });
    } catch (const std::exception& exception) {
        ZVNSLog("Exception:%@", std::string(exception.what()));
    }
}
