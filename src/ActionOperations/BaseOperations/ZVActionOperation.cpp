/*
 * Runs an operation's work on its own thread and tracks two separate events: the finish, which
 * stores the result and tells the observers, and the end of the work thread. The work-done handler
 * fires once both have happened, from whichever of finishWithErrorImpl and markWorkEnded comes
 * second. Cancelling posts the finish back to the thread that called start and leaves the work
 * running. The state these threads share is guarded by lock_, which is released before observers,
 * handlers and posters are called, since they may call back into the operation.
 */
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

namespace {

thread_local std::function<void(ZVActionOperation::Task)> tCurrentThreadPoster;

// How to run a task later on the calling thread, as far as that thread can take queued work.
std::function<void(ZVActionOperation::Task)> posterForCurrentThread() {
    // Checked first, so the main thread uses its loop even if a poster was registered for it.
    if (platform::MainLoop::isMainThread()) return [](ZVActionOperation::Task task) { platform::MainLoop::post(std::move(task)); };
    if (tCurrentThreadPoster) return tCurrentThreadPoster;
    // A plain thread has no queue to take the work later; a thread of its own runs it instead,
    // still without making the cancelling caller wait.
    return [](ZVActionOperation::Task task) { ZVBackgroundThreads::start(std::move(task)); };
}

}  // namespace

void ZVActionOperation::setCurrentThreadTaskPoster(std::function<void(Task)> poster) {
    tCurrentThreadPoster = std::move(poster);
}

std::shared_ptr<ZVActionOperation> ZVActionOperation::self() {
    return shared_from_this();
}

void ZVActionOperation::start() {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "starting operation %@", className());
    bool cancelled;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ == ZVActionOperationStateFinished) {
            // Finished before the queue got to it: there is no work to run.
            cancelled = true;
        } else {
            // Recorded in the same locked step as the executing state, so a cancel that sees the
            // operation executing also finds a poster.
            startingThread_ = posterForCurrentThread();
            state_ = ZVActionOperationStateExecuting;
            cancelled = cancelled_;
        }
    }
    if (cancelled) {
        // Never runs, and never holds the queue.
        finishWithErrorImpl(nullptr);
        // No work thread exists on this path, so the end of work is reported here; otherwise the
        // work-done handler would not be called.
        markWorkEnded();
        return;
    }
    // The captured pointer keeps the operation alive until its thread ends, even if the queue lets
    // go of it.
    ZVBackgroundThreads::start([op = self()] {
        op->operationStartImpl();
        // operationStart may return before the operation finishes, when another thread is to call
        // finishWithError; this records just that the work thread is through.
        op->markWorkEnded();
    });
}

void ZVActionOperation::operationStart() {
    finishWithError(nullptr);
}

void ZVActionOperation::operationStartImpl() {
    operationStart();
}

void ZVActionOperation::cancel() {
    bool finishOnStartingThread = false;
    std::function<void(Task)> startingThread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the first cancel of an executing operation posts a finish. An operation cancelled
        // while ready just gets the flag, which start checks, and a finished one keeps its result.
        const bool wasCancelled = cancelled_;
        cancelled_ = true;
        if (!wasCancelled && state_ == ZVActionOperationStateExecuting) {
            finishOnStartingThread = true;
            startingThread = startingThread_;
        }
    }
    if (finishOnStartingThread && startingThread)
        startingThread([op = self()] { op->cancelOnExecutingThread(); });
}

void ZVActionOperation::cancelOnExecutingThread() {
    finishWithError(ZVMakeError(NSCocoaErrorDomain, NSUserCancelledError));
}

bool ZVActionOperation::isCancelled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cancelled_;
}

bool ZVActionOperation::isWorkDone() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == ZVActionOperationStateFinished && workEnded_;
}

std::optional<std::string> ZVActionOperation::statusString() const {
    return std::nullopt;
}

double ZVActionOperation::progress() const {
    return -1.0;
}

void ZVActionOperation::performCleanup() {}

bool ZVActionOperation::requiresPrompt() const {
    return false;
}

std::shared_ptr<ZVOperationPromptBaseHandler> ZVActionOperation::promptHandler() {
    return nullptr;
}

void ZVActionOperation::finishWithErrorImpl(ZVErrorPtr error) {
    bool firstFinish = false;
    bool workDone = false;
    std::vector<ObserverId> observers;
    Task workDoneHandler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A null error never clears an earlier one; a later error replaces it.
        if (error) error_ = std::move(error);
        if (state_ != ZVActionOperationStateFinished) {
            state_ = ZVActionOperationStateFinished;
            firstFinish = true;
            // Ids are copied instead of the callbacks so that each can be looked up again just
            // before its call: an observer removed by an earlier one is skipped.
            for (const auto& entry : finishObservers_) observers.push_back(entry.first);
            // True when operationStart returned before the finish, as with a later callback from
            // another thread. When the finish comes from inside operationStart, workEnded_ is
            // still false here and markWorkEnded signals afterwards.
            if (workEnded_ && !workDoneSignalled_) {
                workDoneSignalled_ = true;
                workDone = true;
                workDoneHandler = workDoneHandler_;
            }
        }
    }
    if (firstFinish) {
        // Holds the operation through the calls, in case an observer drops the last other owner.
        auto op = self();
        for (ObserverId id : observers) {
            FinishObserver observer;
            {
                std::lock_guard<std::mutex> guard(lock_);
                auto it = finishObservers_.find(id);
                if (it == finishObservers_.end()) continue;  // removed meanwhile
                observer = it->second;
            }
            observer(op);
        }
    }
    if (workDone && workDoneHandler) workDoneHandler();
}

void ZVActionOperation::finishWithError(ZVErrorPtr error) {
    finishWithErrorImpl(std::move(error));
}

void ZVActionOperation::markWorkEnded() {
    Task workDoneHandler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        workEnded_ = true;
        // Not finished yet means finishWithErrorImpl will signal later; already signalled means it
        // has done so. Both methods test and set the flags under lock_, so the handler can't run
        // twice.
        if (state_ != ZVActionOperationStateFinished || workDoneSignalled_) return;
        workDoneSignalled_ = true;
        workDoneHandler = workDoneHandler_;
    }
    if (workDoneHandler) workDoneHandler();
}

void ZVActionOperation::fireStatusStringDidChangeImpl() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Checked at delivery on the main thread, so a cancel that came after the request still
        // suppresses the notification.
        if (cancelled_) return;
    }
    platform::NotificationCenter::defaultCenter().post(ZVActionOperationStatusStringDidChangeNotification, self());
}

void ZVActionOperation::fireStatusStringDidChange() {
    platform::MainLoop::performOnMain([op = self()] { op->fireStatusStringDidChangeImpl(); });
}

ZVErrorPtr ZVActionOperation::error() const {
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

std::shared_ptr<ZVAction> ZVActionOperation::action() const {
    std::lock_guard<std::mutex> guard(lock_);
    return action_;
}

void ZVActionOperation::setAction(std::shared_ptr<ZVAction> action) {
    std::lock_guard<std::mutex> guard(lock_);
    action_ = std::move(action);
}

std::string ZVActionOperation::userInfo() const {
    std::lock_guard<std::mutex> guard(lock_);
    return userInfo_;
}

void ZVActionOperation::setUserInfo(std::string userInfo) {
    std::lock_guard<std::mutex> guard(lock_);
    userInfo_ = std::move(userInfo);
}

std::shared_ptr<ZVCloudConfig> ZVActionOperation::cloudConfig() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cloudConfig_;
}

void ZVActionOperation::setCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig) {
    std::lock_guard<std::mutex> guard(lock_);
    cloudConfig_ = std::move(cloudConfig);
}

std::string ZVActionOperation::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates with malloc, so the name is copied first and the buffer freed here.
    // After a failed call the pointer is null, and freeing that does nothing.
    std::free(demangled);
    return name;
}

std::string ZVActionOperation::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + ">";
}

ZVActionOperation::ObserverId ZVActionOperation::addFinishObserver(FinishObserver observer) {
    std::lock_guard<std::mutex> guard(lock_);
    ObserverId id = nextObserverId_++;
    finishObservers_[id] = std::move(observer);
    return id;
}

void ZVActionOperation::removeFinishObserver(ObserverId observer) {
    // Locals are destroyed in reverse order, so this must stay above the guard: destroying the
    // callback's captures may run code that locks this operation again.
    FinishObserver dropped;  // released outside the lock
    std::lock_guard<std::mutex> guard(lock_);
    auto it = finishObservers_.find(observer);
    if (it == finishObservers_.end()) return;
    dropped = std::move(it->second);
    finishObservers_.erase(it);
}

void ZVActionOperation::setWorkDoneHandler(Task handler) {
    std::lock_guard<std::mutex> guard(lock_);
    // Read once, when the signal is given; a handler set after that is stored but not called.
    workDoneHandler_ = std::move(handler);
}
