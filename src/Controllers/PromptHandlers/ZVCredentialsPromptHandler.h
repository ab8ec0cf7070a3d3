#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"
#include "Controllers/PromptHandlers/ZVPromptControl.h"
#include "platform/NotificationCenter.h"

class ZVCloudConfig;
class ZVCredentials;
class ZVCredentialsAction;
class ZVCredentialsPromptRootView;

// The prompt a credentials action shows before its operation runs: a user name and password, a
// password or pre-shared key alone, or, for a browser sign-on, an explanation and an optional
// description. Next stores the answers under the action's first credentials UUID in the run-time
// context ("login", "pass", "userDescription"), checks and rewrites the user name when the
// credential asks for it, and from 10.7 sends a device report when a description was typed.
// Toolkit-free: the view layer ("ZVCredentialsView") draws the items below and passes typing,
// the check box and window moves back. Main thread only.
class ZVCredentialsPromptHandler : public ZVOperationPromptBaseHandler {
public:
    // The fields the user types into.
    enum class Field { Login, Password, PasswordVisible, UserDescription };

    // How the view layer measures text: the width of a label text in its label's font, and the
    // drawn height of the title text for a width (line spacing 2, no inset). Without a view
    // layer an estimate serves.
    struct TextMetrics {
        std::function<double(const std::string& text)> labelWidth;
        std::function<double(const std::string& text, double width)> titleHeight;
    };

    // `action` is the credentials action prompted for; the credentials operation makes the
    // prompt through make() and hands it the document at once.
    explicit ZVCredentialsPromptHandler(std::shared_ptr<ZVCredentialsAction> action);
    static std::shared_ptr<ZVCredentialsPromptHandler> make(std::shared_ptr<ZVCredentialsAction> action,
                                                            std::shared_ptr<ZVCloudConfig> cloudConfig);
    ~ZVCredentialsPromptHandler() override;

    const std::shared_ptr<ZVCredentialsAction>& action() const { return action_; }
    std::shared_ptr<ZVCloudConfig> cloudConfig() const;
    void setCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig);

    // Stores the answers, reports the description, checks the user name; false keeps the prompt.
    bool mainControllerWillPerformNext() override;
    // Shows the text in the error field (nothing for nil).
    void setErrorMessage(const std::optional<std::string>& message) override;

    // ---- what the user does (called by the view layer and the headless driver) ----
    // The field's text as typed; the user-name and password fields announce the change.
    void typeText(Field field, std::string text);
    // The user moved the keyboard focus into a field (nothing: onto a control that is not one of
    // the fields, such as the check box).
    void focusField(std::optional<Field> field) { firstResponder_ = field; }
    // The show-password check box was clicked to `show`.
    void showPasswordAction(bool show);
    // The root view was put into a window (or taken out of one).
    void rootViewDidMoveToWindow(bool inWindow);

    // ---- what the view shows ----
    const std::string& currentPassword() const { return currentPassword_; }
    bool showPassword() const { return showPassword_; }
    // The field the user is in, as the view reported it or as the prompt last asked for it.
    std::optional<Field> firstResponder() const { return firstResponder_; }
    // How many times the prompt asked the window to put the focus into firstResponder() (the view
    // put into a window, the password shown or hidden while it is typed, an error shown). A view
    // moves the keyboard focus once per request and never because of a mere redraw, so that
    // typing, which redraws at every key, leaves the focus where the user put it.
    unsigned firstResponderRequests() const { return firstResponderRequests_; }
    const std::shared_ptr<ZVCredentialsPromptRootView>& rootView() const { return rootView_; }
    const ZVRect& viewFrame() const { return viewFrame_; }
    const ZVPromptControl& loginTextField() const { return login_; }
    const ZVPromptControl& passwordTextField() const { return password_; }
    const ZVPromptControl& passwordVisibleTextField() const { return passwordVisible_; }
    const ZVPromptControl& showPasswordCheckbox() const { return showPasswordCheckbox_; }
    const ZVPromptControl& userDescriptionTextField() const { return userDescription_; }
    const ZVPromptControl& usernameTextFieldTitleLabel() const { return usernameLabel_; }
    const ZVPromptControl& passwordTextFieldTitleLabel() const { return passwordLabel_; }
    const ZVPromptControl& promptTitleLabel() const { return promptTitle_; }
    const ZVPromptControl& errorMessageTextField() const { return errorMessage_; }
    const ZVPromptControl& userDescriptionTextFieldLabel() const { return userDescriptionLabel_; }
    // The explanation of a browser sign-on; nothing otherwise.
    const std::optional<ZVPromptControl>& localTextField() const { return localText_; }

    // Set by the view layer before the view loads.
    void setTextMetrics(TextMetrics metrics) { metrics_ = std::move(metrics); }

    // Called every time the prompt's state changed, so a view can redraw (nullptr: none).
    void setChangeObserver(std::function<void()> observer) { changeObserver_ = std::move(observer); }

protected:
    void awakeFromNib() override;

private:
    std::shared_ptr<ZVCredentials> firstCredentials() const;
    std::optional<std::string> credentialsUUID() const;
    std::optional<std::string> text(const std::string& resourceID) const;
    bool flag(const std::string& resourceID) const;
    void localizeControls();
    void preparePrompt();
    void layOut(bool hideUserName, bool browserSignOn);
    void commitCredentials();
    void sendDeviceReportWithUserDescription();
    void textDidChange(Field field);
    void updateNextButtonEnabled();
    void setShowPassword(bool show);
    void makeFirstResponder(Field field);
    void changed();

    std::shared_ptr<ZVCredentialsAction> action_;
    mutable std::mutex cloudConfigMutex_;
    std::shared_ptr<ZVCloudConfig> cloudConfig_;
    std::string currentPassword_;
    bool showPassword_ = false;
    bool browserSignOn_ = false;
    std::optional<Field> firstResponder_;
    unsigned firstResponderRequests_ = 0;
    bool inWindow_ = false;
    TextMetrics metrics_;
    std::function<void()> changeObserver_;
    std::shared_ptr<ZVCredentialsPromptRootView> rootView_;
    std::optional<platform::NotificationCenter::ObserverId> rootViewObserver_;

    ZVRect viewFrame_;
    ZVPromptControl login_, password_, passwordVisible_, showPasswordCheckbox_, userDescription_;
    ZVPromptControl usernameLabel_, passwordLabel_, promptTitle_, errorMessage_, userDescriptionLabel_;
    std::optional<ZVPromptControl> localText_;
};
