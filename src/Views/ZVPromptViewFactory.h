#pragma once
#include <memory>

class QWidget;
class ZVOperationPromptBaseHandler;

// The Qt view of each kind of prompt handler ("ZVMessageView" for the message prompt,
// "ZVCredentialsView" for the credentials prompt). A view shows the handler's state and passes
// what the user types back to it; the handler decides.
namespace ZVPromptViewFactory {

QWidget* makeView(const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt, QWidget* parent);
// Updates a view made by makeView from its handler's current state.
void refreshView(QWidget* view, const std::shared_ptr<ZVOperationPromptBaseHandler>& prompt);

}  // namespace ZVPromptViewFactory
