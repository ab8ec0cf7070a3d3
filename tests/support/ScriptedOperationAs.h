#pragma once
#include <atomic>
#include <functional>

#include "Utils/ZVError.h"

// A real operation class (the wizard tells some apart by class: software installation, system
// check) whose work a test scripts: it runs `prepare` on the operation's thread, then finishes
// with the given error. Clean-ups are counted instead of done.
template <typename Base>
class ScriptedOperationAs : public Base {
public:
    explicit ScriptedOperationAs(ZVErrorPtr error, std::function<void(Base&)> prepare = {})
        : error_(std::move(error)), prepare_(std::move(prepare)) {}

    void operationStart() override {
        ran = true;
        if (prepare_) prepare_(*this);
        this->finishWithError(error_);
    }
    void performCleanup() override { ++cleanups; }

    std::atomic<bool> ran{false};
    std::atomic<int> cleanups{0};

private:
    ZVErrorPtr error_;
    std::function<void(Base&)> prepare_;
};
