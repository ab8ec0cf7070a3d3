/*
 * Runs a test's own work function or, without one, a script that may publish a status before
 * finishing with the scripted error; an optional probe is told of entry and exit.
 */
#include "ScriptedOperation.h"

#include "TestOperations.h"

void ScriptedOperation::operationStart() {
    ran = true;
    started_ = true;
    if (probe_) probe_->enter();
    if (work_) work_(*this);
    else runScript();
    if (probe_) probe_->leave();
    workEnded_ = true;
}

void ScriptedOperation::runScript() {
    if (script_.statusWhileRunning) {
        {
            std::lock_guard<std::mutex> guard(statusLock_);
            script_.status = script_.statusWhileRunning;
        }
        // Fired after the lock is released: an observer that reads statusString() takes the same
        // lock and would deadlock.
        fireStatusStringDidChange();
    }
    finishWithError(script_.error);
}

std::optional<std::string> ScriptedOperation::statusString() const {
    std::lock_guard<std::mutex> guard(statusLock_);
    return script_.status;
}
