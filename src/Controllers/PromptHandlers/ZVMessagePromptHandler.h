#pragma once
#include <optional>
#include <string>

#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"

// The prompt that shows one message before an operation runs (the install message). Next can be
// pressed at once; Next and Cancel keep the base behaviour.
class ZVMessagePromptHandler : public ZVOperationPromptBaseHandler {
public:
    ZVMessagePromptHandler();

    const std::optional<std::string>& messageText() const { return messageText_; }
    // Set before the view is shown; a loaded label shows a new (non-nil) text at once.
    void setMessageText(std::optional<std::string> text);

    // What the view's message label shows: nullopt until the view is loaded, and while the
    // label still shows what the view description has (no message or an empty one).
    const std::optional<std::string>& messageLabel() const { return messageLabel_; }

protected:
    void awakeFromNib() override;

private:
    std::optional<std::string> messageText_;
    std::optional<std::string> messageLabel_;
};
