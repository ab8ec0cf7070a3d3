#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"
#include "ScriptedPrompt.h"

class ConcurrencyProbe;

// The one operation whose behaviour a test decides, in either of two ways:
// - a Script: the operation finishes with the given error (null: success), shows the given status
//   and progress, and may ask for a prompt first;
// - a Work function: runs on the operation's own thread and decides when (and how often) to call
//   finishWithError; started()/workEnded() tell how far it got.
// Either way `ran` tells that the operation ran.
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
    using Work = std::function<void(ScriptedOperation&)>;

    explicit ScriptedOperation(Script script) : script_(std::move(script)) {}
    explicit ScriptedOperation(Work work, ConcurrencyProbe* probe = nullptr) : work_(std::move(work)), probe_(probe) {}

    void operationStart() override;
    std::optional<std::string> statusString() const override;
    double progress() const override { return script_.progress; }
    bool requiresPrompt() const override { return script_.prompt != nullptr; }
    std::shared_ptr<ZVOperationPromptBaseHandler> promptHandler() override { return script_.prompt; }

    bool started() const { return started_.load(); }
    bool workEnded() const { return workEnded_.load(); }

    std::atomic<bool> ran{false};

private:
    void runScript();

    mutable std::mutex statusLock_;
    Script script_;
    Work work_;
    ConcurrencyProbe* probe_ = nullptr;
    std::atomic<bool> started_{false};
    std::atomic<bool> workEnded_{false};
};
