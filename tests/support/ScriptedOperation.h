#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"

// An operation whose outcome a test decides: it finishes with the given error (null: success),
// shows the given status and progress, and may ask for a prompt first. It records that it ran.
class ScriptedOperation : public ZVActionOperation {
public:
    struct Script {
        ZVErrorPtr error;
        std::optional<std::string> status;
        double progress = -1.0;
        std::shared_ptr<ZVOperationPromptBaseHandler> prompt;
        // Announced from the operation's thread before it finishes.
        std::optional<std::string> statusWhileRunning;
    };

    explicit ScriptedOperation(Script script) : script_(std::move(script)) {}

    void operationStart() override {
        ran = true;
        if (script_.statusWhileRunning) {
            {
                std::lock_guard<std::mutex> guard(statusLock_);
                script_.status = script_.statusWhileRunning;
            }
            fireStatusStringDidChange();
        }
        finishWithError(script_.error);
    }
    std::optional<std::string> statusString() const override {
        std::lock_guard<std::mutex> guard(statusLock_);
        return script_.status;
    }
    double progress() const override { return script_.progress; }
    bool requiresPrompt() const override { return script_.prompt != nullptr; }
    std::shared_ptr<ZVOperationPromptBaseHandler> promptHandler() override { return script_.prompt; }

    std::atomic<bool> ran{false};

private:
    mutable std::mutex statusLock_;
    Script script_;
};

// A prompt whose answer to Next a test sets.
class ScriptedPrompt : public ZVOperationPromptBaseHandler {
public:
    bool mainControllerWillPerformNext() override {
        ++nextAsked;
        return acceptNext;
    }
    void mainControllerWillPerformCancel() override { ++cancelTold; }

    bool acceptNext = true;
    int nextAsked = 0;
    int cancelTold = 0;
};
