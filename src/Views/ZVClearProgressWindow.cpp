#include "Views/ZVClearProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ZVClearProgressWindow::ZVClearProgressWindow(ZVAppDelegate& delegate, QWidget* wizardWindow)
    : QDialog(wizardWindow, Qt::Sheet), delegate_(delegate) {
    setObjectName("clearProgressWindow");
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto* root = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName("progressWindowTitle");
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    root->addWidget(title_);
    text_ = new QLabel(this);
    text_->setObjectName("progressWindowText");
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    root->addWidget(text_);
    indicator_ = new QProgressBar(this);
    indicator_->setObjectName("progressWindowProgressIndicator");
    indicator_->setTextVisible(false);
    root->addWidget(indicator_);

    auto* buttons = new QHBoxLayout();
    showInFinderButton_ = new QPushButton(tr("Show in Finder"), this);
    showInFinderButton_->setObjectName("progressWindowShowInFinderButton");
    emailButton_ = new QPushButton(tr("E-mail"), this);
    emailButton_->setObjectName("progressWindowEmailButton");
    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName("progressWindowOkButton");
    okButton_->setDefault(true);
    buttons->addWidget(showInFinderButton_);
    buttons->addWidget(emailButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    root->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, [this] { delegate_.endProgressSheet(); });
    connect(showInFinderButton_, &QPushButton::clicked, this, [this] { delegate_.showInFinderAction(); });
    connect(emailButton_, &QPushButton::clicked, this, [this] { delegate_.sendEmailAction(); });

    delegate_.setSheetObserver([this] { refresh(); });
    refresh();
}

ZVClearProgressWindow::~ZVClearProgressWindow() {
    delegate_.setSheetObserver(nullptr);
}

void ZVClearProgressWindow::reject() {
    if (delegate_.progressSheet().okEnabled) delegate_.endProgressSheet();
}

void ZVClearProgressWindow::refresh() {
    const ZVProgressSheetState& state = delegate_.progressSheet();
    title_->setText(qt(state.title));
    text_->setText(qt(state.text));
    text_->setVisible(!state.text.empty());
    // A turning indicator is an indeterminate bar; a stopped one stands still.
    indicator_->setRange(0, state.indicatorAnimating ? 0 : 1);
    indicator_->setVisible(!state.indicatorHidden);
    okButton_->setEnabled(state.okEnabled);
    showInFinderButton_->setVisible(!state.showInFinderHidden);
    emailButton_->setVisible(!state.emailHidden);

    if (state.open && !isVisible()) {
        show();
        // Shown again, a window keeps its old place in the stacking order: under the wizard
        // window, which came to the front when the sheet last closed. The sheet must stand in
        // front of it and take the keys, each time it is shown.
        raise();
        activateWindow();
    } else if (!state.open && isVisible()) {
        hide();
        // The wizard window comes to the front again with its keyboard focus.
        if (QWidget* wizard = parentWidget()) {
            wizard->raise();
            wizard->activateWindow();
        }
    }
}
