/*
 * Runs a ZVActionOperationsManager with scripted operations and checks the order, number and
 * thread of its callbacks, and what removeAllOperation does to running, waiting and finished work.
 * Callbacks travel through the main loop, so a test sees them only after pumping it with
 * runMainLoopUntil or runMainLoopBriefly. The fixture's add points the callbacks at one Recorder,
 * whose list is then compared with the operations that were queued. A ConcurrencyProbe shared by
 * several operations shows whether their work overlapped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ActionOperations/BaseOperations/ZVEmptyOperation.h"
#include "ActionOperations/ZVActionOperationsManager.h"
#include "MainLoopTestSupport.h"
#include "SimMacFixture.h"
#include "TestOperations.h"
#include "platform/MainLoop.h"

using platform::MainLoop;
using namespace std::chrono_literals;

namespace {

// Stands in for the wizard: records every callback.
struct Recorder {
    std::vector<std::shared_ptr<ZVActionOperation>> finished;
    // Starts true and is only ever and-ed, so one callback off the main thread leaves it false for
    // good.
    bool allOnMain = true;
    void operationFinished(std::shared_ptr<ZVActionOperation> operation) {
        allOnMain = allOnMain && MainLoop::isMainThread();
        finished.push_back(std::move(operation));
    }
};

}  // namespace

class ZVActionOperationsManagerTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        MainLoop::discardAll();
        manager_ = std::make_unique<ZVActionOperationsManager>();
    }
    void TearDown() override {
        // The queue has to drain while the main loop can still be pumped, because queued
        // operations hold the address of recorder_.
        EXPECT_TRUE(runMainLoopUntil([&] { return manager_->operationCount() == 0; }));
        manager_.reset();
        MainLoop::discardAll();
        SimMacFixture::TearDown();
    }
    void add(const std::shared_ptr<ZVActionOperation>& op) {
        manager_->addOperation(op, &recorder_, &Recorder::operationFinished);
    }

    // Reset by hand in TearDown: recorder_ is declared later, so by default it would be destroyed
    // before the manager that calls it.
    std::unique_ptr<ZVActionOperationsManager> manager_;
    Recorder recorder_;
};

TEST_F(ZVActionOperationsManagerTests, RunsOneAtATimeAndCallsBackOnceEachInOrderOnTheMainThread) {
    ConcurrencyProbe probe;
    std::vector<std::shared_ptr<ZVActionOperation>> ops;
    for (int i = 0; i < 8; ++i) {
        ops.push_back(std::make_shared<ScriptedOperation>(
            [i](ScriptedOperation& self) {
                // Finishing first and working on after it: the next must still wait.
                self.finishWithError(i % 2 ? ZVMakeError("TestDomain", i) : nullptr);
                std::this_thread::sleep_for(2ms);
                // Error 3 is replaced by 33, but the operation must still appear only once in the
                // recorder.
                if (i == 3) self.finishWithError(ZVMakeError("TestDomain", 33));  // a second announcement
            },
            &probe));
        add(ops.back());
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder_.finished.size() == ops.size() && manager_->operationCount() == 0; }));
    // The wait above ends at the eighth callback; this extra pumping gives a surplus one the
    // chance to show up.
    runMainLoopBriefly();
    EXPECT_EQ(recorder_.finished, ops);
    EXPECT_TRUE(recorder_.allOnMain);
    EXPECT_EQ(probe.maxAtOnce(), 1);
    EXPECT_EQ(ops[3]->error()->code, 33);
    EXPECT_FALSE(ops[0]->userInfo().empty());
    EXPECT_NE(ops[0]->userInfo(), ops[1]->userInfo());
}

TEST_F(ZVActionOperationsManagerTests, AnOperationThatFinishesAtOnceIsCalledBackOnce) {
    auto op = std::make_shared<ZVEmptyOperation>();
    add(op);
    ASSERT_TRUE(runMainLoopUntil([&] { return manager_->operationCount() == 0 && !recorder_.finished.empty(); }));
    runMainLoopBriefly();
    ASSERT_EQ(recorder_.finished.size(), 1u);
    EXPECT_EQ(recorder_.finished[0], op);
}

TEST_F(ZVActionOperationsManagerTests, RemoveAllCallsNoOneBackAndTheNextWaitsForTheCancelledWork) {
    TestGate releaseFirst;
    ConcurrencyProbe probe;
    auto running = std::make_shared<ScriptedOperation>(
        [&](ScriptedOperation& self) {
            releaseFirst.wait();
            self.finishWithError(nullptr);
        },
        &probe);
    auto waiting = std::make_shared<ScriptedOperation>([](ScriptedOperation& self) { self.finishWithError(nullptr); });
    add(running);
    add(waiting);
    // Removal must hit an operation whose work has begun, otherwise nothing would be holding the
    // queue afterwards.
    ASSERT_TRUE(runMainLoopUntil([&] { return running->started(); }));

    manager_->removeAllOperation();
    // The gate is still closed, so the script has not called finishWithError; the finished state
    // and its error come from the removal.
    ASSERT_TRUE(runMainLoopUntil([&] { return running->isFinished(); }));
    EXPECT_EQ(running->error()->code, 3072);

    // Shares the probe with the cancelled operation, so an early start would raise maxAtOnce to 2.
    auto later = std::make_shared<ScriptedOperation>([](ScriptedOperation& self) { self.finishWithError(nullptr); }, &probe);
    add(later);
    runMainLoopBriefly();
    EXPECT_FALSE(later->started());  // the cancelled operation's work still holds the queue

    releaseFirst.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder_.finished.empty(); }));
    runMainLoopBriefly();
    // The exact list also rules out a late callback for the cancelled operation, whose script
    // finishes once the gate opens.
    EXPECT_EQ(recorder_.finished, std::vector<std::shared_ptr<ZVActionOperation>>{later});
    EXPECT_FALSE(waiting->started());
    EXPECT_EQ(probe.maxAtOnce(), 1);
}

TEST_F(ZVActionOperationsManagerTests, RemoveAllStopsACallbackAlreadyOnItsWayToTheMainThread) {
    auto op = std::make_shared<ScriptedOperation>([](ScriptedOperation& self) { self.finishWithError(nullptr); });
    add(op);
    // Finished on its own thread; the callback now waits in the main loop, which has not run.
    while (!op->isWorkDone()) std::this_thread::yield();
    manager_->removeAllOperation();
    runMainLoopBriefly();
    EXPECT_TRUE(recorder_.finished.empty());

    // And a manager that is gone calls no one.
    auto second = std::make_shared<ZVEmptyOperation>();
    add(second);
    while (!second->isWorkDone()) std::this_thread::yield();
    // The new manager is built first, then the old one is destroyed with its callback still
    // pending. TearDown needs a manager to query, so a plain reset would not do.
    manager_ = std::make_unique<ZVActionOperationsManager>();
    runMainLoopBriefly();
    EXPECT_TRUE(recorder_.finished.empty());
}
