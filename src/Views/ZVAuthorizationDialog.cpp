/*
 * Puts up a modal name and password prompt and answers administrator authorization requests with
 * what was typed. install() registers two callbacks: one runs a dialog on the main thread while
 * the requesting thread waits, the other rejects the prompts that are open. Both work on the list
 * from openDialogs(), which holds a dialog just while its exec() runs. exec() spins an event loop
 * of its own, so the rejecting callback can run inside it and end the prompt.
 */
#include "Views/ZVAuthorizationDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>

#include "platform/Authorization.h"
#include "platform/MainLoop.h"

ZVAuthorizationDialog::ZVAuthorizationDialog(const QString& userName, QWidget* parent) : QDialog(parent) {
    setObjectName("authorizationDialog");
    setWindowTitle("Tornvale Vantrel");
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    auto* heading = new QLabel("Tornvale Vantrel wants to make changes.", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* explanation = new QLabel("Enter an administrator's name and password to allow this.", this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userName_ = new QLineEdit(userName, this);
    userName_->setObjectName("userName");
    password_ = new QLineEdit(this);
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    form->addRow("Name:", userName_);
    form->addRow("Password:", password_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    password_->setFocus();
}

QString ZVAuthorizationDialog::userName() const {
    return userName_->text();
}

QString ZVAuthorizationDialog::password() const {
    return password_->text();
}

namespace {

// The prompts open at the moment (main thread only).
QList<QPointer<ZVAuthorizationDialog>>& openDialogs() {
    static QList<QPointer<ZVAuthorizationDialog>> dialogs;
    return dialogs;
}

}  // namespace

void ZVAuthorizationDialog::install() {
    platform::Authorization::setPromptHandler(
        [](const platform::Authorization::PromptRequest& request) -> std::optional<platform::Authorization::Credentials> {
            // Filled by reference from the block below, which works because the call waits for
            // that block to end. It stays empty when no prompt comes up or the prompt is rejected.
            std::optional<platform::Authorization::Credentials> answer;
            platform::MainLoop::performOnMainAndWait([&] {
                // Cancelled while this request waited for the main thread: no prompt comes up.
                if (platform::Authorization::promptsCancelled()) return;
                // Null when no window of the application is active, and it turns null if the
                // window is destroyed while the prompt's event loop runs.
                QPointer<QWidget> window = QApplication::activeWindow();
                ZVAuthorizationDialog dialog(QString::fromStdString(request.defaultUserName), window);
                openDialogs().append(&dialog);
                const bool accepted = dialog.exec() == QDialog::Accepted;
                // Taken out before the dialog goes out of scope, so the list keeps no entry for a
                // finished prompt.
                openDialogs().removeAll(&dialog);
                if (accepted)
                    answer = platform::Authorization::Credentials{dialog.userName().toStdString(),
                                                                  dialog.password().toStdString()};
                // The window the prompt stood over takes the keyboard back, so its user types on there.
                if (window) window->activateWindow();
            });
            return answer;
        },
        [] { platform::MainLoop::performOnMain(&ZVAuthorizationDialog::rejectOpenDialogs); });
}

void ZVAuthorizationDialog::rejectOpenDialogs() {
    // reject() just makes exec() return later, and the entry is removed after that, so the list
    // does not change under this loop.
    for (const QPointer<ZVAuthorizationDialog>& dialog : openDialogs())
        if (dialog) dialog->reject();
}

void ZVAuthorizationDialog::uninstall() {
    platform::Authorization::setPromptHandler({});
}
