/*
 * Draws the state of a ZVCredentialsPromptHandler with Qt widgets and reports the user's typing,
 * clicks and focus changes back to it. Texts, frames, visibility and the wanted focus belong to
 * the prompt; refresh() copies them to the widgets whenever the change observer fires. The
 * constructor depends on its order: widgets first, then text metrics and observer, then
 * loadView(), and the frame is read last. Focus goes both ways: eventFilter() tells the prompt
 * where it is, and refresh() follows the prompt's requests through moveFocus().
 */
#include "Views/ZVCredentialsView.h"

#include <cmath>
#include <initializer_list>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>

namespace {

// The length is passed along, so a NUL inside the text does not cut it short; utf8() keeps to the
// same rule on the way back.
QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

using Field = ZVCredentialsPromptHandler::Field;

}  // namespace

ZVCredentialsView::ZVCredentialsView(std::shared_ptr<ZVCredentialsPromptHandler> prompt, QWidget* parent)
    : QWidget(parent), prompt_(std::move(prompt)) {
    setObjectName("ZVCredentialsView");
    title_ = makeLabel("promptTitleLabel", true);
    userNameLabel_ = makeLabel("usernameTextFieldTitleLabel", false);
    passwordLabel_ = makeLabel("passwordTextFieldTitleLabel", false);
    descriptionLabel_ = makeLabel("userDescriptionTextFieldLabel", false);
    error_ = makeLabel("errorMessageTextField", true);
    error_->setStyleSheet("color: #b00020;");
    localText_ = makeLabel("localTextField", true);
    login_ = makeField("loginTextField");
    password_ = makeField("passwordTextField");
    password_->setEchoMode(QLineEdit::Password);
    passwordVisible_ = makeField("passwordVisibleTextField");
    description_ = makeField("userDescriptionTextField");
    showPassword_ = new QCheckBox(this);
    showPassword_->setObjectName("showPasswordCheckbox");
    // As on the Mac, clicking the check box leaves the keyboard focus in the password field, so
    // the user goes on typing there; Tab still reaches it.
    showPassword_->setFocusPolicy(Qt::TabFocus);
    // The check box is watched too, so the prompt learns when the focus has left the text fields.
    for (QWidget* widget : std::initializer_list<QWidget*>{login_, password_, passwordVisible_, description_, showPassword_})
        widget->installEventFilter(this);

    // textEdited reports the user's edits and not setText(), so the texts refresh() writes do not
    // come back to the prompt as typing. The check box's clicked signal is likewise silent on
    // setChecked().
    auto forward = [this](QLineEdit* edit, Field field) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { prompt_->typeText(field, utf8(text)); });
    };
    forward(login_, Field::Login);
    forward(password_, Field::Password);
    forward(passwordVisible_, Field::PasswordVisible);
    forward(description_, Field::UserDescription);
    connect(showPassword_, &QCheckBox::clicked, this, [this](bool checked) { prompt_->showPasswordAction(checked); });

    // The prompt lays its items out with the fonts this view draws them in.
    const QFont labelFont = userNameLabel_->font();
    const QFont titleFont = title_->font();
    // Both functions hold copies of the fonts and nothing of this view, so they still work if the
    // prompt calls them after the view is gone: the destructor takes back just the change
    // observer.
    prompt_->setTextMetrics(
        {[labelFont](const std::string& text) { return QFontMetricsF(labelFont).horizontalAdvance(qt(text)); },
         [titleFont](const std::string& text, double width) {
             QFontMetricsF metrics(titleFont);
             // The huge height leaves the text free to wrap at the given width into as many lines
             // as it needs.
             QRectF used = metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, qt(text));
             // With a line spacing of 16, a used height of 48 makes 3 lines and gives 48 + 2 * 2 =
             // 52. The minimum of one line keeps the added spacing from going negative.
             double lines = std::max(1.0, std::round(used.height() / metrics.lineSpacing()));
             return used.height() + (lines - 1) * 2;  // line spacing 2
         }});
    // Set once every widget exists, because refresh() touches them all, and before loadView(), so
    // that changes reported while loading are drawn.
    prompt_->setChangeObserver([this] { refresh(); });
    // Building the view is what loads it: the prompt prepares it now.
    prompt_->loadView();
    const ZVRect& frame = prompt_->viewFrame();
    // The casts drop fractions: a width of 420.8 becomes 420.
    setFixedSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    refresh();
}

ZVCredentialsView::~ZVCredentialsView() {
    // The prompt is shared and may outlive this view, while the observer holds a bare pointer to
    // it.
    prompt_->setChangeObserver(nullptr);
}

QLineEdit* ZVCredentialsView::makeField(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    return edit;
}

QLabel* ZVCredentialsView::makeLabel(const char* name, bool wrap) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    // Plain text keeps Qt from reading markup into the prompt's messages.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

void ZVCredentialsView::place(QWidget* widget, const ZVPromptControl& control) {
    // The prompt's frames count y upward from the bottom edge; Qt counts down from the top.
    const double top = prompt_->viewFrame().height - control.frame.y - control.frame.height;
    widget->setGeometry(static_cast<int>(control.frame.x), static_cast<int>(top),
                        static_cast<int>(control.frame.width), static_cast<int>(control.frame.height));
    widget->setVisible(!control.hidden);
    // Without a description from the prompt, the widget keeps the one it had.
    if (control.accessibilityDescription) widget->setAccessibleDescription(qt(*control.accessibilityDescription));
}

QLineEdit* ZVCredentialsView::fieldWidget(Field field) const {
    switch (field) {
        case Field::Login: return login_;
        case Field::Password: return password_;
        case Field::PasswordVisible: return passwordVisible_;
        case Field::UserDescription: return description_;
    }
    return login_;
}

bool ZVCredentialsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Stays empty for the check box, which tells the prompt that no text field has the focus.
        // The event is then passed on, so the widget still handles it.
        std::optional<Field> field;
        for (Field candidate : {Field::Login, Field::Password, Field::PasswordVisible, Field::UserDescription})
            if (watched == fieldWidget(candidate)) field = candidate;
        prompt_->focusField(field);
    }
    return QWidget::eventFilter(watched, event);
}

void ZVCredentialsView::refresh() {
    // Taken before anything is redrawn: hiding the field the user is typing in (the password
    // shown or hidden) makes Qt move the focus on, drop the selection and so report another field.
    std::optional<Field> focusRequest;
    // Requests are compared by count, so asking again for the same field is still noticed. While
    // the view is not visible the count is left alone, and the request waits for a later refresh.
    if (prompt_->firstResponderRequests() != followedFocusRequests_ && isVisible()) {
        // Recorded before the redraw, so a refresh entered from within this one does not follow
        // the same request twice.
        followedFocusRequests_ = prompt_->firstResponderRequests();
        focusRequest = prompt_->firstResponder();
    }
    Caret typingIn;
    // Line edits outside this view are ignored; typingIn then names no field and moveFocus()
    // carries no caret over.
    if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget()); focused && focused->parentWidget() == this)
        typingIn = {focused, focused->cursorPosition(), focused->selectionStart(), focused->selectionLength()};

    auto label = [this](QLabel* widget, const ZVPromptControl& control) {
        widget->setText(qt(control.text));
        place(widget, control);
    };
    auto field = [this](QLineEdit* widget, const ZVPromptControl& control) {
        // Only a change from the prompt is written back, so the caret stays where the user is.
        if (widget->text() != qt(control.text)) widget->setText(qt(control.text));
        place(widget, control);
    };
    label(title_, prompt_->promptTitleLabel());
    label(userNameLabel_, prompt_->usernameTextFieldTitleLabel());
    label(passwordLabel_, prompt_->passwordTextFieldTitleLabel());
    label(descriptionLabel_, prompt_->userDescriptionTextFieldLabel());
    label(error_, prompt_->errorMessageTextField());
    if (const auto& local = prompt_->localTextField()) {
        label(localText_, *local);
    } else {
        // With no control there is nothing for place() to take the visibility from, so the label
        // is hidden here.
        localText_->setVisible(false);
    }
    field(login_, prompt_->loginTextField());
    field(password_, prompt_->passwordTextField());
    field(passwordVisible_, prompt_->passwordVisibleTextField());
    field(description_, prompt_->userDescriptionTextField());
    showPassword_->setText(qt(prompt_->showPasswordCheckbox().text));
    showPassword_->setChecked(prompt_->showPassword());
    place(showPassword_, prompt_->showPasswordCheckbox());

    // Comes last because moveFocus() skips a hidden target, and the caret needs the text it is to
    // stand in.
    if (focusRequest) moveFocus(fieldWidget(*focusRequest), typingIn);
}

void ZVCredentialsView::moveFocus(QLineEdit* target, const Caret& typingIn) {
    if (!target->isVisible()) return;
    // This focus reason leaves the selection alone, where tabbing into a line edit would select
    // its whole text.
    target->setFocus(Qt::OtherFocusReason);
    // Showing or hiding the password swaps its two fields: the caret and the selection move along.
    auto isPasswordField = [this](const QLineEdit* field) { return field == password_ || field == passwordVisible_; };
    if (!isPasswordField(typingIn.field) || !isPasswordField(target) || target == typingIn.field) return;
    if (typingIn.selectionLength > 0) {
        // With characters 2 to 4 selected, start is 2 and length 3. A caret at 2 gives
        // setSelection(5, -3), which ends at 2 again; a caret at 5 gives setSelection(2, 3).
        const int start = typingIn.selectionStart;
        const int length = typingIn.selectionLength;
        // A selection keeps the end the caret was at.
        if (typingIn.cursor == start)
            target->setSelection(start + length, -length);
        else
            target->setSelection(start, length);
    } else {
        // With nothing selected, selectionStart is -1, so the cursor position is what counts.
        target->setCursorPosition(typingIn.cursor);
    }
}

void ZVCredentialsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget already counts as visible here, so a focus request the prompt makes in answer can
    // be followed by refresh() at once.
    prompt_->rootViewDidMoveToWindow(true);
}

void ZVCredentialsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Qt may also send hide and show events when the window is minimised and restored, so the
    // prompt can hear of this more than once in a view's life.
    prompt_->rootViewDidMoveToWindow(false);
}
