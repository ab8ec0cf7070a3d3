#pragma once
#include <memory>

#include <QWidget>

#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The Qt drawing of the credentials prompt ("ZVCredentialsView"): every item at the frame the
// prompt laid it out at, showing the prompt's texts; typing, the check box and the move into a
// window go back to the prompt, which decides. The keyboard focus is the user's: the view tells the
// prompt where the user is and moves the focus only when the prompt asks for it.
class ZVCredentialsView : public QWidget {
public:
    ZVCredentialsView(std::shared_ptr<ZVCredentialsPromptHandler> prompt, QWidget* parent);
    ~ZVCredentialsView() override;

    // Shows the prompt's current state.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Tells the prompt which field the user moved into.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget* widget, const ZVPromptControl& control);
    QLineEdit* makeField(const char* name);
    QLabel* makeLabel(const char* name, bool wrap);
    QLineEdit* fieldWidget(ZVCredentialsPromptHandler::Field field) const;
    // A field with its caret and selection.
    struct Caret {
        const QLineEdit* field = nullptr;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    // Puts the focus into the field, with the caret and selection of the password field the user
    // was typing in when it is the other password field.
    void moveFocus(QLineEdit* target, const Caret& typingIn);

    std::shared_ptr<ZVCredentialsPromptHandler> prompt_;
    QLabel* title_ = nullptr;
    QLabel* userNameLabel_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* localText_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* passwordVisible_ = nullptr;
    QLineEdit* description_ = nullptr;
    QCheckBox* showPassword_ = nullptr;
    // The prompt's focus requests already carried out (see firstResponderRequests()): only a new
    // request moves the focus, since every key typed redraws this view.
    unsigned followedFocusRequests_ = 0;
};
