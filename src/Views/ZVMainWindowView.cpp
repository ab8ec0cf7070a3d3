/*
 * Builds the wizard window once, then redraws it from the controller's state each time the
 * controller reports a change. Clicks, links, Return and the close control go to the controller;
 * what they lead to comes back as new state through the observer and refresh(). Prompts are the
 * one part built on demand: showPrompt() keeps a prompt's widget as long as the handler stays the
 * same, so a redraw does not disturb what the user is typing.
 */
#include "Views/ZVMainWindowView.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Controllers/ZVMainWindowController.h"
#include "Views/ZVPromptViewFactory.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A link label's rich text; the texts come from the document, so they are escaped, never markup.
QString linkMarkup(const ZVLinkLabelState& link) {
    // Both values go in with one arg() call, so a marker inside the first is not replaced by the
    // second. With chained calls a URL holding "%2F" would have its "%2" swapped for the link
    // text. Escaping also covers quotes, so the URL cannot end the href early.
    return QStringLiteral("<a href=\"%1\" style=\"color:#0000ee; text-decoration: underline;\">%2</a>")
        .arg(qt(link.url).toHtmlEscaped(), qt(link.text).toHtmlEscaped());
}

QLabel* makeLinkLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label must not open the link itself: it emits linkActivated instead, which the
    // constructor passes to the controller.
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

ZVMainWindowView::ZVMainWindowView(std::shared_ptr<ZVMainWindowController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
    setObjectName("MainWindow");
    setWindowTitle("Tornvale Vantrel");
    setMinimumSize(580, 400);
    // Makes Qt paint the palette's Window colour, which refresh() sets, even when this widget has
    // a parent.
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);

    // Header: logo, then the step captions over the progress bar.
    auto* header = new QHBoxLayout();
    logo_ = new QLabel(this);
    logo_->setObjectName("logoImageView");
    // refresh() scales the logo to the label's size and first runs before any layout pass, so the
    // size is fixed here.
    logo_->setFixedSize(72, 72);
    logo_->setAlignment(Qt::AlignCenter);
    header->addWidget(logo_);
    auto* steps = new QVBoxLayout();
    auto* captions = new QHBoxLayout();
    configureCaption_ = new QLabel(this);
    configureCaption_->setObjectName("configureTextLabel");
    authenticateCaption_ = new QLabel(this);
    authenticateCaption_->setObjectName("authenticateTextLabel");
    authenticateCaption_->setAlignment(Qt::AlignCenter);
    joinedCaption_ = new QLabel(this);
    joinedCaption_->setObjectName("joinedTextLabel");
    joinedCaption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Equal stretch gives the captions equal widths, which keeps the middle one centred over the
    // bar.
    captions->addWidget(configureCaption_, 1);
    captions->addWidget(authenticateCaption_, 1);
    captions->addWidget(joinedCaption_, 1);
    steps->addLayout(captions);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(0, 300);  // the wizard's 0 to 3, in hundredths
    progressBar_->setTextVisible(false);
    steps->addWidget(progressBar_);
    header->addLayout(steps, 1);
    root->addLayout(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    root->addWidget(rule);

    // Content area: one view at a time.
    content_ = new QStackedWidget(this);
    content_->setObjectName("contentView");
    emptyPage_ = new QWidget(content_);
    messagePage_ = new QWidget(content_);
    messagePage_->setObjectName("messageView");
    auto* messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->setContentsMargins(30, 0, 30, 0);  // long texts wrap into a readable column
    messageLabel_ = new QLabel(messagePage_);
    messageLabel_->setObjectName("messageLabel");
    // Plain text, so a message containing "<" or "&" is shown as written.
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setWordWrap(true);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageURL_ = makeLinkLabel(messagePage_);
    messageURL_->setObjectName("messageURL");
    messageURL_->setAlignment(Qt::AlignCenter);
    messageLayout->addStretch(1);
    messageLayout->addWidget(messageLabel_);
    messageLayout->addWidget(messageURL_);
    messageLayout->addStretch(1);
    promptPage_ = new QWidget(content_);
    // Holds at most one widget, the current prompt's, which showPrompt() swaps.
    promptLayout_ = new QVBoxLayout(promptPage_);
    promptLayout_->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(emptyPage_);
    content_->addWidget(messagePage_);
    content_->addWidget(promptPage_);
    root->addWidget(content_, 1);

    // Footer: help link, Cancel, Next.
    auto* footer = new QHBoxLayout();
    helpLabel_ = makeLinkLabel(this);
    helpLabel_->setObjectName("helpLabel");
    footer->addWidget(helpLabel_);
    footer->addStretch(1);
    cancelButton_ = new QPushButton(this);
    cancelButton_->setObjectName("cancelButton");
    nextButton_ = new QPushButton(this);
    nextButton_->setObjectName("nextButton");
    // Outside a dialog this does not make Return press the button; keyPressEvent() does that.
    nextButton_->setDefault(true);
    footer->addWidget(cancelButton_);
    footer->addWidget(nextButton_);
    root->addLayout(footer);

    auto forwardLink = [this](const QString& url) { controller_->openLink(url.toStdString()); };
    connect(helpLabel_, &QLabel::linkActivated, this, forwardLink);
    connect(messageURL_, &QLabel::linkActivated, this, forwardLink);
    connect(nextButton_, &QPushButton::clicked, this, [this] { controller_->nextAction(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_->cancelAction(); });

    // Registered last, because refresh() uses nearly every widget created above. The direct call
    // then draws the state as it already stands, without waiting for a change.
    controller_->setStateObserver([this] { refresh(); });
    refresh();
}

ZVMainWindowView::~ZVMainWindowView() {
    // The observer holds a bare pointer to this view, and the controller is shared and may live
    // longer, so a later change would call into a destroyed widget.
    controller_->setStateObserver(nullptr);
}

void ZVMainWindowView::refresh() {
    const ZVMainWindowState& s = controller_->state();

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, s.backgroundColor.empty() ? QColor(236, 236, 236) : QColor(qt(s.backgroundColor)));
    setPalette(palette);

    // refresh() runs on every change, so the image is read only when the path differs. A path that
    // fails to load clears the logo and is remembered too; it is not tried again until the path
    // changes.
    if (s.logoPath != shownLogo_) {
        shownLogo_ = s.logoPath;
        QPixmap pixmap(qt(s.logoPath));
        logo_->setPixmap(pixmap.isNull() ? QPixmap()
                                         : pixmap.scaled(logo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    configureCaption_->setText(qt(s.configureCaption));
    authenticateCaption_->setText(qt(s.authenticateCaption));
    joinedCaption_->setText(qt(s.joinedCaption));
    // The cast cuts off decimals, so 0.5 is added to round: a progress of 0.29 gives just under 29
    // in floating point and would otherwise show as 28. A progress of 1.5 gives 150, half of the
    // bar.
    progressBar_->setValue(static_cast<int>(s.progress * 100.0 + 0.5));

    messageLabel_->setText(qt(s.message));
    messageURL_->setVisible(!s.messageURL.hidden);
    messageURL_->setText(s.messageURL.hidden ? QString() : linkMarkup(s.messageURL));
    helpLabel_->setVisible(!s.help.hidden);
    helpLabel_->setText(s.help.hidden ? QString() : linkMarkup(s.help));

    switch (s.contentView) {
        case ZVContentView::None:
            content_->setCurrentWidget(emptyPage_);
            break;
        case ZVContentView::Message:
            content_->setCurrentWidget(messagePage_);
            break;
        case ZVContentView::Prompt:
            // The prompt's widget is put in place before its page comes to the front. The other
            // cases leave it alone, so a prompt that returns after a message finds its widget as
            // it was.
            showPrompt(s.promptView);
            content_->setCurrentWidget(promptPage_);
            break;
    }

    nextButton_->setText(qt(s.nextButton.title));
    nextButton_->setVisible(!s.nextButton.hidden);
    nextButton_->setEnabled(s.nextButton.enabled);
    cancelButton_->setText(qt(s.cancelButton.title));
    cancelButton_->setVisible(!s.cancelButton.hidden);
    cancelButton_->setEnabled(s.cancelButton.enabled);

    // Acts only when the wanted and actual visibility differ, so ordinary redraws neither raise
    // nor move the window.
    if (s.windowVisible && !isVisible()) {
        // Centred on the first showing only; afterwards the window stays where the user put it.
        // The size is settled first because the position depends on it.
        if (s.windowCentered && !centered_) {
            centered_ = true;
            adjustSize();
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect area = screen->availableGeometry();
                // On a 1920 by 1040 area at the origin, a 600 by 400 window moves to (959, 519) -
                // (299, 199) = (660, 320).
                move(area.center() - rect().center());
            }
        }
        show();
    } else if (!s.windowVisible && isVisible()) {
        hide();
    }
}

void ZVMainWindowView::showPrompt(const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt) {
    // The same handler is redrawn in place. When there is neither a prompt nor a widget this
    // branch is taken as well, and refreshView() returns at once on the null view.
    if (prompt == shownPrompt_ && (promptWidget_ || !prompt)) {
        ZVPromptViewFactory::refreshView(promptWidget_, prompt);
        return;
    }
    if (promptWidget_) {
        promptLayout_->removeWidget(promptWidget_);
        // Deferred, since this call may come from a signal of a widget inside the old view, which
        // must survive until its handler returns.
        promptWidget_->deleteLater();
        promptWidget_ = nullptr;
    }
    // Holding the handler keeps its address from being reused, so the pointer comparison above
    // cannot mistake a new prompt for the old one.
    shownPrompt_ = prompt;
    if (!prompt) return;
    promptWidget_ = ZVPromptViewFactory::makeView(prompt, promptPage_);
    // A prompt laid out to a size of its own (the credentials prompt) stands centred under the
    // header, as the messages do; the others fill the content area.
    const bool fixedSize = promptWidget_->minimumSize() == promptWidget_->maximumSize();
    promptLayout_->addWidget(promptWidget_, fixedSize ? 1 : 0, fixedSize ? Qt::AlignHCenter | Qt::AlignTop : Qt::Alignment());
}

void ZVMainWindowView::keyPressEvent(QKeyEvent* event) {
    // A plain window has no default button of its own (only dialogs do): the keys a text field
    // leaves unused arrive here.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which is masked out so that it counts as a plain Enter.
    // Return with Ctrl, Shift or Alt goes on to the base class.
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // click() would also fire on a hidden button, hence the visibility test. The key is used
        // up even if Next cannot be pressed.
        if (nextButton_->isVisible() && nextButton_->isEnabled()) nextButton_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZVMainWindowView::closeEvent(QCloseEvent* event) {
    // The window's close control: the controller closes the window and the application quits.
    if (controller_->state().windowVisible) controller_->windowShouldClose();
    // Accepted whatever the controller did. When its state already has the window hidden, the
    // close is not reported to it again.
    event->accept();
}
