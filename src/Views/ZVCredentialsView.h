#pragma once
#include <memory>

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class ZVCredentialsPromptHandler;
struct ZVPromptControl;

// The Qt drawing of the credentials prompt ("ZVCredentialsView"): every item at the frame the
// prompt laid it out at, showing the prompt's texts; typing, the check box and the move into a
// window go back to the prompt, which decides.
class ZVCredentialsView : public QWidget {
public:
    ZVCredentialsView(std::shared_ptr<ZVCredentialsPromptHandler> prompt, QWidget* parent);
    ~ZVCredentialsView() override;

    // Shows the prompt's current state.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place(QWidget* widget, const ZVPromptControl& control);
    QLineEdit* makeField(const char* name);
    QLabel* makeLabel(const char* name, bool wrap);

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
};
