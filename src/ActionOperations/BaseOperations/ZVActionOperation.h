#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Utils/ZVError.h"

class ZVAction;
class ZVCloudConfig;
class ZVOperationPromptBaseHandler;

// The wizard's progress bar runs from 0 to 3.
inline constexpr double ZVNoProgressValue = 0.0;
inline constexpr double ZVConfiguringValue = 1.0;
inline constexpr double ZVAuthenticatingValue = 2.0;
inline constexpr double ZVFinishedValue = 3.0;

// Posted on the main thread, with the operation as object, when an operation's status text changed.
inline constexpr char ZVActionOperationStatusStringDidChangeNotification[] =
    "ZVActionOperationStatusStringDidChangeNotification";

// The error a cancelled operation finishes with (the platform's user-cancelled error).
inline constexpr char NSCocoaErrorDomain[] = "NSCocoaErrorDomain";
inline constexpr long NSUserCancelledError = 3072;

enum ZVActionOperationState : int {
    ZVActionOperationStateReady = 0,
    ZVActionOperationStateExecuting = 1,
    ZVActionOperationStateFinished = 2,
};

// The base of every operation that carries out one action of the document (and of the report
// operations). The queue only starts it; the work runs on a thread of its own and ends by
// calling finishWithError (null = success) exactly once as far as the queue is concerned: the
// first call finishes the operation and tells the observers, a later call can only replace the
// stored error with another error.
//
// Operations are always owned by std::shared_ptr (the work thread and the main-thread hops keep
// the operation alive until they are done).
class ZVActionOperation : public std::enable_shared_from_this<ZVActionOperation> {
public:
    using FinishObserver = std::function<void(const std::shared_ptr<ZVActionOperation>&)>;
    using ObserverId = std::uint64_t;
    using Task = std::function<void()>;

    ZVActionOperation() = default;
    virtual ~ZVActionOperation() = default;
    ZVActionOperation(const ZVActionOperation&) = delete;
    ZVActionOperation& operator=(const ZVActionOperation&) = delete;

    // The queue's entry point: runs operationStart on a new thread, or, when the operation was
    // cancelled before it started, finishes at once without running it.
    void start();
    // The operation's work, on its own thread; must end by calling finishWithError (possibly
    // later, from another thread). The base finishes at once with no error.
    virtual void operationStart();
    void operationStartImpl();

    // From any thread. An executing operation is finished with the user-cancelled error on the
    // thread that started it; its own work is not interrupted and goes on until it ends.
    void cancel();
    virtual void cancelOnExecutingThread();

    bool isConcurrent() const { return true; }
    bool isExecuting() const { return state() == ZVActionOperationStateExecuting; }
    bool isFinished() const { return state() == ZVActionOperationStateFinished; }
    bool isCancelled() const;
    // Finished, and its own work (the thread running operationStart) has ended as well. Only
    // then may the next operation of a queue start.
    bool isWorkDone() const;

    // nil: the wizard keeps its current message.
    virtual std::optional<std::string> statusString() const;
    // Values above 0 move the wizard's progress bar; the base -1.0 leaves it where it is.
    virtual double progress() const;
    virtual void performCleanup();
    virtual bool requiresPrompt() const;
    virtual std::shared_ptr<ZVOperationPromptBaseHandler> promptHandler();

    void finishWithErrorImpl(ZVErrorPtr error);
    // The one way an operation ends. Subclasses may override it to act first, then call the base.
    virtual void finishWithError(ZVErrorPtr error);

    void fireStatusStringDidChangeImpl();
    // Posts the status notification on the main thread (at once when called there).
    void fireStatusStringDidChange();

    int state() const { return state_.load(); }
    ZVErrorPtr error() const;
    std::shared_ptr<ZVAction> action() const;
    void setAction(std::shared_ptr<ZVAction> action);
    std::string userInfo() const;
    void setUserInfo(std::string userInfo);
    std::shared_ptr<ZVCloudConfig> cloudConfig() const;
    void setCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig);

    // The class name as logs show it ("ZVEmptyOperation").
    std::string className() const;
    // "<ZVEmptyOperation: 0x...>": what %@ shows; never any field value.
    std::string description() const;

    // The "isFinished" announcement: called once, on the thread that finished the operation,
    // outside the operation's lock. An operation already finished calls nothing.
    ObserverId addFinishObserver(FinishObserver observer);
    void removeFinishObserver(ObserverId observer);

    // For the queue: called once when the operation is finished and its work has ended, on
    // whichever thread completes that. Set before start.
    void setWorkDoneHandler(Task handler);

    // A thread that runs queued tasks (the operation queue's thread) tells how to post to it,
    // so a cancellation can finish an operation on the thread that started it. The main thread
    // needs none (it has the MainLoop); an empty poster unregisters.
    static void setCurrentThreadTaskPoster(std::function<void(Task)> poster);

private:
    void markWorkEnded();
    std::shared_ptr<ZVActionOperation> self();

    // Guards the cancelled flag and everything below it; never held while calling out.
    mutable std::mutex lock_;
    std::atomic<int> state_{ZVActionOperationStateReady};
    bool cancelled_ = false;
    bool workEnded_ = false;
    bool workDoneSignalled_ = false;
    ZVErrorPtr error_;
    std::shared_ptr<ZVAction> action_;
    std::string userInfo_;
    std::shared_ptr<ZVCloudConfig> cloudConfig_;
    // Runs a task on the thread that called start (the cancellation finish goes there).
    std::function<void(Task)> startingThread_;
    std::map<ObserverId, FinishObserver> finishObservers_;
    ObserverId nextObserverId_ = 1;
    Task workDoneHandler_;
};
