#pragma once
#include <QDialog>

#include "Controllers/ZVAppDelegate.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The troubleshooting commands' progress sheet over the wizard window ("ZVClearProgressWindow"):
// a title, a second text, an indeterminate indicator and the OK, Show in Finder and E-mail
// buttons. It draws the delegate's sheet state and forwards the three buttons; it decides nothing.
// Window-modal while shown, so the wizard cannot be used under it; it comes to the front with the
// keyboard whenever it is shown, and gives the wizard window its focus back when it closes.
class ZVClearProgressWindow : public QDialog {
    Q_OBJECT
public:
    ZVClearProgressWindow(ZVAppDelegate& delegate, QWidget* wizardWindow);
    ~ZVClearProgressWindow() override;

    void refresh();
    QPushButton* okButton() const { return okButton_; }
    QPushButton* showInFinderButton() const { return showInFinderButton_; }
    QPushButton* emailButton() const { return emailButton_; }

protected:
    // Escape or the window's close control end the sheet only once OK could.
    void reject() override;

private:
    ZVAppDelegate& delegate_;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QProgressBar* indicator_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* showInFinderButton_ = nullptr;
    QPushButton* emailButton_ = nullptr;
};
