#include "Views/ZVAuthorizationDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

#include "platform/Authorization.h"
#include "platform/MainLoop.h"

ZVAuthorizationDialog::ZVAuthorizationDialog(const QString& userName, QWidget* parent) : QDialog(parent) {
    setObjectName("authorizationDialog");
    setWindowTitle("Tornvale Vantrel");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Tornvale Vantrel wants to make changes.\nEnter an administrator's name and "
                                 "password to allow this.",
                                 this));
    auto* form = new QFormLayout();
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

void ZVAuthorizationDialog::install() {
    platform::Authorization::setPromptHandler(
        [](const platform::Authorization::PromptRequest& request) -> std::optional<platform::Authorization::Credentials> {
            std::optional<platform::Authorization::Credentials> answer;
            platform::MainLoop::performOnMainAndWait([&] {
                ZVAuthorizationDialog dialog(QString::fromStdString(request.defaultUserName),
                                             QApplication::activeWindow());
                if (dialog.exec() == QDialog::Accepted)
                    answer = platform::Authorization::Credentials{dialog.userName().toStdString(),
                                                                  dialog.password().toStdString()};
            });
            return answer;
        });
}

void ZVAuthorizationDialog::uninstall() {
    platform::Authorization::setPromptHandler({});
}
