/*
 * Keeps one worker thread that runs short tasks and uses them to start operations one after
 * another. addOperation puts an operation in waiting and posts a startNext task; startNext moves
 * it to running and starts it; when its work ends, operationDone clears running and posts
 * startNext again. One mutex guards tasks, waiting, running and stopping, and it is released
 * before a task, a start or a cancel is called, since these can come back into the queue. Tasks
 * and handlers hold the Core weakly, so a report that arrives after it is gone does nothing.
 */
#include "ActionOperations/ZVOperationQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct ZVOperationQueue::Core : std::enable_shared_from_this<ZVOperationQueue::Core> {
    using Task = ZVActionOperation::Task;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;  // work for the queue's own thread
    std::deque<std::shared_ptr<ZVActionOperation>> waiting;
    std::shared_ptr<ZVActionOperation> running;
    bool stopping = false;
    std::thread thread;

    void post(Task task) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Once stopping is set, new tasks are dropped, so a late operationDone can no longer
            // start anything.
            if (stopping) return;
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void run() {
        std::weak_ptr<Core> weak = weak_from_this();
        ZVActionOperation::setCurrentThreadTaskPoster([weak](Task task) {
            if (auto core = weak.lock()) core->post(std::move(task));
        });
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                // Stopping wins over tasks still in the list: they are not run.
                if (stopping) break;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
        ZVActionOperation::setCurrentThreadTaskPoster({});
    }

    // On the queue's thread: starts the next operation when none is running.
    void startNext() {
        std::shared_ptr<ZVActionOperation> next;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (running || waiting.empty()) return;
            next = waiting.front();
            waiting.pop_front();
            // Set under the same lock that took it from waiting, so operations() and
            // operationCount() see the operation in one place or the other.
            running = next;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        std::weak_ptr<ZVActionOperation> weakOp = next;
        // The handler refers to the operation weakly, because an operation that held a strong
        // pointer to itself would not be freed.
        next->setWorkDoneHandler([weak, weakOp] {
            if (auto core = weak.lock()) core->operationDone(weakOp.lock());
        });
        if (next->isWorkDone()) {
            operationDone(next);  // added again after it had run: there is nothing to start
            return;
        }
        next->start();
    }

    // From any thread, once per operation: the running operation is finished and its work ended.
    void operationDone(const std::shared_ptr<ZVActionOperation>& operation) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // A second report for the same operation finds running already cleared or changed and
            // must not release its successor.
            if (running != operation) return;
            running.reset();
        }
        // Posted rather than called, so the next operation starts on the queue's thread and not on
        // the one where the work ended.
        post([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->startNext();
        });
    }
};

ZVOperationQueue::ZVOperationQueue() : core_(std::make_shared<Core>()) {
    core_->thread = std::thread([core = core_.get()] { core->run(); });
}

ZVOperationQueue::~ZVOperationQueue() {
    cancelAllOperations();
    std::deque<Core::Task> dropped;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->stopping = true;
        // The tasks move to a list that outlives the lock, so whatever they captured is released
        // without the mutex held.
        dropped.swap(core_->tasks);
    }
    core_->wake.notify_one();
    if (core_->thread.joinable()) {
        if (core_->thread.get_id() == std::this_thread::get_id())
            core_->thread.detach();  // destroyed by its own last task: nothing left to wait for
        else
            core_->thread.join();
    }
}

void ZVOperationQueue::addOperation(std::shared_ptr<ZVActionOperation> operation) {
    if (!operation) return;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->waiting.push_back(std::move(operation));
    }
    // Adding A and B posts two tasks: the first starts A, the second finds A running and returns,
    // and B starts from the task A's end posts.
    core_->post([weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->startNext();
    });
}

std::vector<std::shared_ptr<ZVActionOperation>> ZVOperationQueue::operations() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    std::vector<std::shared_ptr<ZVActionOperation>> all;
    if (core_->running) all.push_back(core_->running);
    all.insert(all.end(), core_->waiting.begin(), core_->waiting.end());
    return all;
}

std::size_t ZVOperationQueue::operationCount() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->waiting.size() + (core_->running ? 1 : 0);
}

void ZVOperationQueue::cancelAllOperations() {
    // Works on a copy of the list. Waiting operations are not removed here; each still leaves
    // through startNext in its turn.
    for (const auto& operation : operations()) operation->cancel();
}
