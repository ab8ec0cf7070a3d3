/*
 * Picks the widget for a prompt by the handler's actual type and later updates it from the same
 * handler. Credentials prompts get a view class that looks after itself; a message prompt gets a
 * plain widget with one label, filled by refreshView(). A handler of any other kind gets an empty
 * widget.
 */
#include "Views/ZVPromptViewFactory.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"
#include "Views/ZVCredentialsView.h"

namespace ZVPromptViewFactory {
namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The parent owns the returned widget. The prompt must not be null, as loadView() is called on it.
QWidget* makeView(const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt, QWidget* parent) {
    // The credentials view loads its prompt itself, once it can measure its texts.
    if (auto credentials = std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(prompt))
        return new ZVCredentialsView(credentials, parent);
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    if (std::dynamic_pointer_cast<ZVMessagePromptHandler>(prompt)) {
        view->setObjectName("ZVMessageView");
        auto* label = new QLabel(view);
        label->setObjectName("messageLabel");
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addStretch(1);
        layout->addWidget(label);
        layout->addStretch(1);
    }
    // Building the view is what loads it: the prompt fills it now (awakeFromNib).
    prompt->loadView();
    // Must follow loadView(), which gives the handler the text copied here.
    refreshView(view, prompt);
    return view;
}

void refreshView(QWidget* view, const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt) {
    if (!view) return;
    // This view holds its own prompt, so the argument is not used.
    if (auto* credentials = dynamic_cast<ZVCredentialsView*>(view)) {
        credentials->refresh();
        return;
    }
    if (auto message = std::dynamic_pointer_cast<ZVMessagePromptHandler>(prompt)) {
        // Found by the object name set in makeView(); the two must match. Without a label or a
        // text, nothing changes.
        auto* label = view->findChild<QLabel*>("messageLabel");
        if (label && message->messageLabel()) label->setText(qt(*message->messageLabel()));
    }
}

}  // namespace ZVPromptViewFactory
