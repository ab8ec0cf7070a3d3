#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The base of the prompts an operation shows before it runs (credentials, install message).
// Toolkit-free: it holds what the wizard's Next and Cancel buttons take from the prompt and the
// hooks the wizard calls before acting on them; a view layer draws it by its view description
// name. Used on the main thread only.
class ZVOperationPromptBaseHandler {
public:
    using Observer = std::function<void()>;

    explicit ZVOperationPromptBaseHandler(std::optional<std::string> nibName = std::nullopt);
    virtual ~ZVOperationPromptBaseHandler() = default;
    ZVOperationPromptBaseHandler(const ZVOperationPromptBaseHandler&) = delete;
    ZVOperationPromptBaseHandler& operator=(const ZVOperationPromptBaseHandler&) = delete;

    // Asked when Next is pressed while an operation waits for this prompt; NO keeps the prompt
    // on screen and the operation waiting. Subclasses take over the answers here.
    virtual bool mainControllerWillPerformNext();
    // Told whenever Cancel is pressed (unless it means Continue).
    virtual void mainControllerWillPerformCancel();
    virtual void setErrorMessage(const std::optional<std::string>& message);

    bool nextButtonEnabled() const { return nextButtonEnabled_; }
    // Every call tells the observers, who copy the value to the Next button.
    void setNextButtonEnabled(bool enabled);
    bool cancelButtonEnabled() const { return cancelButtonEnabled_; }
    void setCancelButtonEnabled(bool enabled) { cancelButtonEnabled_ = enabled; }
    // Applied to the wizard's buttons only when present and not empty.
    const std::optional<std::string>& nextButtonTitle() const { return nextButtonTitle_; }
    void setNextButtonTitle(std::optional<std::string> title) { nextButtonTitle_ = std::move(title); }
    const std::optional<std::string>& cancelButtonTitle() const { return cancelButtonTitle_; }
    void setCancelButtonTitle(std::optional<std::string> title) { cancelButtonTitle_ = std::move(title); }

    // Follows "nextButtonEnabled". Returns the call that stops observing (safe to call after
    // the prompt is gone, and more than once).
    std::function<void()> observeNextButtonEnabled(Observer onChange);

    // The view description the view layer builds for this prompt ("ZVMessageView"), loaded the
    // first time the view is needed.
    const std::optional<std::string>& nibName() const { return nibName_; }
    bool isViewLoaded() const { return viewLoaded_; }
    // Marks the view as loaded and lets the prompt fill it (awakeFromNib); once only.
    void loadView();

protected:
    // Called once, when the view has been loaded.
    virtual void awakeFromNib() {}

private:
    struct Observers {
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::shared_ptr<Observer>> byId;
    };

    std::optional<std::string> nextButtonTitle_;
    std::optional<std::string> cancelButtonTitle_;
    bool nextButtonEnabled_ = false;
    bool cancelButtonEnabled_ = false;
    std::optional<std::string> nibName_;
    bool viewLoaded_ = false;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};
