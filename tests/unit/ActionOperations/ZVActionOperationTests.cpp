/*
 * Checks the life cycle of an operation: start, work on another thread, finish with or without an
 * error, cancellation and status notices. Most tests script the work as a lambda in a
 * ScriptedOperation and run the main loop until a flag changes, because cancellation and status
 * changes from the worker are delivered through that loop. A TestGate holds the work at a chosen
 * point, so that a cancel falls at a known moment. Started operations go through track(), which
 * lets TearDown() wait for their work.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/BaseOperations/ZVEmptyOperation.h"
#include "MainLoopTestSupport.h"
#include "SimMacFixture.h"
#include "TestOperations.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

using platform::MainLoop;

namespace {

// Code 0 gives a null error, so a plain list of numbers can describe successes and failures alike.
ZVErrorPtr err(long code) {
    return code ? ZVMakeError("TestDomain", code) : nullptr;
}

}  // namespace

class ZVActionOperationTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // Drops what an earlier test left queued, so it cannot run inside this one.
        MainLoop::discardAll();
    }
    void TearDown() override {
        // Every operation a test started must be done before the next test.
        for (auto& op : started_) EXPECT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
        // Comes after the wait: discarding earlier could drop queued work that a running operation
        // still needs. The wait asks for isWorkDone(), since a cancelled operation is finished
        // while its work may still run.
        MainLoop::discardAll();
        SimMacFixture::TearDown();
    }
    // Hands the operation back with its own type, so a creation can be wrapped in place, and keeps
    // it alive until the fixture goes. Meant for operations the test starts.
    template <typename Op>
    std::shared_ptr<Op> track(std::shared_ptr<Op> op) {
        started_.push_back(op);
        return op;
    }
    std::vector<std::shared_ptr<ZVActionOperation>> started_;
};

struct FinishCase {
    const char* name;
    std::vector<long> finishes;  // 0 = finish without an error
    long expectedCode;           // 0 = no error
    // GoogleTest uses this to print the case's name in messages instead of its raw bytes.
    friend void PrintTo(const FinishCase& c, std::ostream* out) { *out << c.name; }
};

class ZVActionOperationFinishTests : public ZVActionOperationTests, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(ZVActionOperationFinishTests, FinishesOnceAndKeepsTheLastError) {
    const FinishCase& c = GetParam();
    auto op = track(std::make_shared<ScriptedOperation>([&c](ScriptedOperation& self) {
        // Calls finishWithError() once per entry, in order. With {7, 0} the null that follows
        // leaves error 7 in place; with {7, 9} the later error replaces the first.
        for (long code : c.finishes) self.finishWithError(err(code));
    }));
    int announcements = 0;
    op->addFinishObserver([&](const std::shared_ptr<ZVActionOperation>& finished) {
        EXPECT_EQ(finished, op);
        ++announcements;
    });
    op->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
    EXPECT_TRUE(op->isFinished());
    // One announcement even when the work finished twice.
    EXPECT_EQ(announcements, 1);
    if (c.expectedCode == 0) {
        EXPECT_EQ(op->error(), nullptr);
    } else {
        ASSERT_NE(op->error(), nullptr);
        EXPECT_EQ(op->error()->code, c.expectedCode);
    }
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, ZVActionOperationFinishTests,
                         ::testing::Values(FinishCase{"Success", {0}, 0}, FinishCase{"Failure", {7}, 7},
                                           FinishCase{"ErrorThenNilKeepsTheError", {7, 0}, 7},
                                           FinishCase{"TwoErrorsKeepTheLast", {7, 9}, 9},
                                           FinishCase{"NilThenErrorTakesTheError", {0, 9}, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZVActionOperationTests, LogsItsStartAndRunsItsWorkOffTheMainThread) {
    // Starts as true, so the check below fails if the work never ran. Atomic because the worker
    // thread writes it.
    std::atomic<bool> workOnMain{true};
    auto op = track(std::make_shared<ScriptedOperation>([&](ScriptedOperation& self) {
        workOnMain = MainLoop::isMainThread();
        self.finishWithError(nullptr);
    }));
    EXPECT_EQ(op->state(), ZVActionOperationStateReady);
    op->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(logContains("_INFO::starting operation ScriptedOperation"));
}

TEST_F(ZVActionOperationTests, CancelledBeforeStartNeverRuns) {
    auto op = track(std::make_shared<ScriptedOperation>([](ScriptedOperation& self) { self.finishWithError(err(5)); }));
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    // Cancelling an operation that has not started marks it but does not finish it; start() then
    // finishes it at once, without running the work.
    EXPECT_FALSE(op->isFinished());
    op->start();
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(op->isWorkDone());
    EXPECT_EQ(op->error(), nullptr);
    // Gives a wrongly queued run the chance to happen before started() is checked.
    runMainLoopBriefly();
    EXPECT_FALSE(op->started());
}

TEST_F(ZVActionOperationTests, CancelWhileExecutingFinishesWithUserCancelledButLetsTheWorkEnd) {
    TestGate gate;
    auto op = track(std::make_shared<ScriptedOperation>([&](ScriptedOperation& self) {
        gate.wait();
        self.finishWithError(nullptr);  // a late success does not clear the cancellation
    }));
    op->start();  // on the main thread: the cancellation finish comes through the main loop
    // The cancel must meet work that is already running; before that point it would take the path
    // of the previous test.
    ASSERT_TRUE(runMainLoopUntil([&] { return op->started(); }));
    op->cancel();
    EXPECT_FALSE(op->isFinished());  // queued for the starting thread, not done inline
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isFinished(); }));
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->domain, "NSCocoaErrorDomain");
    // In Cocoa's error domain, 3072 is NSUserCancelledError.
    EXPECT_EQ(op->error()->code, 3072);
    // Finished and done are separate states: the cancellation ended the operation while its work
    // still waits at the gate.
    EXPECT_FALSE(op->isWorkDone());

    gate.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
    // Read again after the work's own finish with a null error, which must not replace the
    // cancellation.
    EXPECT_EQ(op->error()->code, 3072);
}

TEST_F(ZVActionOperationTests, CancelAfterFinishingChangesOnlyTheFlag) {
    auto op = track(std::make_shared<ScriptedOperation>([](ScriptedOperation& self) { self.finishWithError(err(4)); }));
    op->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
    op->cancel();
    runMainLoopBriefly();
    EXPECT_TRUE(op->isCancelled());
    // Still the work's own code 4 and not 3072, even after the main loop had time to deliver a
    // late finish.
    EXPECT_EQ(op->error()->code, 4);
}

TEST_F(ZVActionOperationTests, StatusChangesReachObserversOnTheMainThreadAndNotAfterCancellation) {
    TestGate fireSecond;
    // Counts calls that have returned on the worker thread, which is not the same as notices
    // delivered.
    std::atomic<int> fired{0};
    auto op = track(std::make_shared<ScriptedOperation>([&](ScriptedOperation& self) {
        self.fireStatusStringDidChange();
        ++fired;
        fireSecond.wait();
        self.fireStatusStringDidChange();
        ++fired;
        self.finishWithError(nullptr);
    }));
    // Never started, so it is not tracked; it serves only as a second sender.
    auto other = std::make_shared<ZVEmptyOperation>();
    int delivered = 0;
    bool allOnMain = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Registered for this sender alone, which is why the notice from `other` below must not count.
    auto observer = center.addObserver(ZVActionOperationStatusStringDidChangeNotification, op.get(),
                                       [&](const platform::Notification& n) {
                                           allOnMain = allOnMain && MainLoop::isMainThread();
                                           EXPECT_EQ(n.objectAs<ZVActionOperation>(), op);
                                           ++delivered;
                                       });
    op->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return delivered == 1; }));
    EXPECT_TRUE(allOnMain);

    // The second change is queued for the main thread, then the operation is cancelled before
    // the main loop delivers it: it is dropped.
    fireSecond.open();
    while (fired < 2) std::this_thread::yield();
    // Both calls have returned, and the main loop has not run since the gate opened, so the second
    // notice is still waiting when the cancel comes.
    op->cancel();
    runMainLoopBriefly();
    EXPECT_EQ(delivered, 1);

    // Fired on the main thread: posted at once, unless cancelled.
    other->fireStatusStringDidChange();  // another sender: not this observer's
    EXPECT_EQ(delivered, 1);
    // The observer refers to local variables of this test, so it must be gone before they are.
    center.removeObserver(observer);
}

TEST_F(ZVActionOperationTests, BaseHooksAndTheEmptyOperation) {
    auto op = track(std::make_shared<ZVEmptyOperation>());
    EXPECT_EQ(op->progress(), -1.0);
    EXPECT_EQ(op->statusString(), std::nullopt);
    EXPECT_FALSE(op->requiresPrompt());
    EXPECT_EQ(op->promptHandler(), nullptr);
    EXPECT_TRUE(op->isConcurrent());
    EXPECT_EQ(op->className(), "ZVEmptyOperation");
    // rfind() with position 0 matches only at the start of the text, so this checks the prefix and
    // leaves out the address, which varies from run to run.
    EXPECT_EQ(op->description().rfind("<ZVEmptyOperation: 0x", 0), 0u);
    op->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }));
    EXPECT_EQ(op->error(), nullptr);
}
