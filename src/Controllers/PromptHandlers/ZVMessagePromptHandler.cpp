/*
 * Carries one message to the label: text set before loading waits for awakeFromNib, later text is
 * copied straight through.
 */
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"

ZVMessagePromptHandler::ZVMessagePromptHandler() : ZVOperationPromptBaseHandler("ZVMessageView") {
    setNextButtonEnabled(true);
}

void ZVMessagePromptHandler::setMessageText(std::optional<std::string> text) {
    if (text == messageText_) return;
    messageText_ = std::move(text);
    // A nil text leaves the label showing its previous message.
    if (isViewLoaded() && messageText_) messageLabel_ = messageText_;
}

void ZVMessagePromptHandler::awakeFromNib() {
    if (messageText_ && !messageText_->empty()) messageLabel_ = messageText_;
}
