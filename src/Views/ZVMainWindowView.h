#pragma once
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZVMainWindowController;
class ZVOperationPromptBaseHandler;

// The wizard window ("MainWindow"): logo, the three step captions over the progress bar, the
// content area (message view or a prompt's view), the help link, Cancel and Next. It draws the
// controller's state after every change and forwards clicks; it decides nothing.
class ZVMainWindowView : public QWidget {
    Q_OBJECT
public:
    explicit ZVMainWindowView(std::shared_ptr<ZVMainWindowController> controller, QWidget* parent = nullptr);
    ~ZVMainWindowView() override;

    // Draws the controller's current state.
    void refresh();

    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press Next, the window's default button, wherever the user is typing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPrompt(const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt);

    std::shared_ptr<ZVMainWindowController> controller_;
    QLabel* logo_ = nullptr;
    QLabel* configureCaption_ = nullptr;
    QLabel* authenticateCaption_ = nullptr;
    QLabel* joinedCaption_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QWidget* messagePage_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* messageURL_ = nullptr;
    QWidget* promptPage_ = nullptr;
    QVBoxLayout* promptLayout_ = nullptr;
    QWidget* promptWidget_ = nullptr;
    std::shared_ptr<ZVOperationPromptBaseHandler> shownPrompt_;
    QLabel* helpLabel_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool centered_ = false;
    std::string shownLogo_;
};
