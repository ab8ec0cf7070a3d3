#pragma once
#include <QDialog>

class QLineEdit;

// The administrator password prompt of the desktop: a modal dialog with the user name (filled
// in) and the password. Installed as the prompt handler of administrator authorizations; a
// request from an operation's thread waits while the dialog runs on the main thread.
class ZVAuthorizationDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZVAuthorizationDialog(const QString& userName, QWidget* parent = nullptr);

    QString userName() const;
    QString password() const;

    // Installs the prompt handler; closing the open prompts (a quit from outside) rejects them.
    static void install();
    static void uninstall();
    // Main thread: every prompt open is answered as its Cancel answers it.
    static void rejectOpenDialogs();

private:
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
};
