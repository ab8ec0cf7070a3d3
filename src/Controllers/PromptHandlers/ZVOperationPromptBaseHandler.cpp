/*
 * Supplies the default prompt behaviour: Next is allowed, while Cancel and error messages do
 * nothing. Observers of the Next state sit in a shared registry under increasing ids.
 */
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"

#include <vector>

ZVOperationPromptBaseHandler::ZVOperationPromptBaseHandler(std::optional<std::string> nibName)
    : nibName_(std::move(nibName)) {}

bool ZVOperationPromptBaseHandler::mainControllerWillPerformNext() {
    return true;
}

void ZVOperationPromptBaseHandler::mainControllerWillPerformCancel() {}

void ZVOperationPromptBaseHandler::setErrorMessage(const std::optional<std::string>&) {}

void ZVOperationPromptBaseHandler::setNextButtonEnabled(bool enabled) {
    nextButtonEnabled_ = enabled;
    // A copy: an observer may stop observing (or start) while being told.
    std::vector<std::shared_ptr<Observer>> observers;
    // Sharing ownership keeps a callback alive if it removes itself while running; one removed
    // during the round is still called.
    for (const auto& entry : observers_->byId) observers.push_back(entry.second);
    for (const auto& observer : observers)
        if (*observer) (*observer)();
}

std::function<void()> ZVOperationPromptBaseHandler::observeNextButtonEnabled(Observer onChange) {
    const std::uint64_t id = observers_->nextId++;
    observers_->byId[id] = std::make_shared<Observer>(std::move(onChange));
    // The weak reference lets the returned call outlive the prompt and then do nothing.
    std::weak_ptr<Observers> weak = observers_;
    return [weak, id] {
        if (auto observers = weak.lock()) observers->byId.erase(id);
    };
}

void ZVOperationPromptBaseHandler::loadView() {
    if (viewLoaded_) return;
    // Set before the hook, so a nested loadView returns at once.
    viewLoaded_ = true;
    awakeFromNib();
}
