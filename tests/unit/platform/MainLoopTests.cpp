/*
 * Drives the main loop's queue and timers, and the replaceable clock, from the test's own thread,
 * which must be the main thread. Posted tasks wait until a test pumps the loop, either for one
 * round with runPending or until a predicate holds. The queue outlives a single test, so the
 * fixture empties it before and after each one. Timer tests install a virtual clock before
 * scheduling, so they can cover seconds of clock time by moving it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "MainLoopTestSupport.h"
#include "VirtualClock.h"
#include "platform/MainLoop.h"

using platform::MainLoop;
using namespace std::chrono_literals;

class MainLoopTests : public ::testing::Test {
protected:
    void SetUp() override { MainLoop::discardAll(); }
    void TearDown() override {
        // The hook goes first: it can refer to a local of the test body, which has already ended
        // by now.
        MainLoop::setWakeUpHook({});
        MainLoop::discardAll();
    }
};

TEST_F(MainLoopTests, PostNeverRunsInlineAndKeepsOrder) {
    ASSERT_TRUE(MainLoop::isMainThread());
    std::vector<int> order;
    MainLoop::post([&] { order.push_back(1); });
    MainLoop::performOnMain([&] { order.push_back(0); });  // inline on the main thread
    MainLoop::post([&] {
        order.push_back(2);
        MainLoop::post([&] { order.push_back(4); });  // queued by a task: the next round
    });
    MainLoop::post([&] { order.push_back(3); });
    EXPECT_EQ(order, std::vector<int>{0});
    // A round runs only what was queued when it began: 1, 2 and 3 run now, while 4, posted by the
    // second task, waits for the next call.
    MainLoop::runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    MainLoop::runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(MainLoopTests, WorkFromOtherThreadsRunsOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::atomic<bool> waitedTaskRan{false};
    std::atomic<bool> sawResultAfterWait{false};
    std::thread worker([&] {
        EXPECT_FALSE(MainLoop::isMainThread());
        // Off the main thread this call queues its task instead of running it inline, so it keeps
        // its place ahead of the two that follow.
        MainLoop::performOnMain([&] {
            allOnMain = allOnMain && MainLoop::isMainThread();
            order.push_back(1);
        });
        MainLoop::post([&] { order.push_back(2); });
        MainLoop::performOnMainAndWait([&] {
            allOnMain = allOnMain && MainLoop::isMainThread();
            order.push_back(3);
            waitedTaskRan = true;
        });
        sawResultAfterWait = waitedTaskRan.load();
    });
    // The loop has to run before the join: the worker is blocked until this thread has run its
    // third task, so joining first would deadlock.
    EXPECT_TRUE(runMainLoopUntil([&] { return order.size() == 3; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(sawResultAfterWait);
}

TEST_F(MainLoopTests, WaitingThreadIsReleasedWhenItsTaskIsDiscarded) {
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        MainLoop::performOnMainAndWait([&] { ran = true; });
        returned = true;
    });
    while (MainLoop::pendingTaskCount() == 0) std::this_thread::yield();
    // The task is known to be queued by now, and this thread never pumps the loop, so only the
    // discard can release the worker.
    MainLoop::discardAll();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}

TEST_F(MainLoopTests, RepeatingTimerFollowsTheReplaceableClockAndStops) {
    ScopedVirtualClock clock;
    const auto start = clock.clock().now();
    int fired = 0;
    // Declared before the timer is scheduled because the task captures it by reference and reads
    // the id when it fires.
    MainLoop::TimerId timer = 0;
    timer = MainLoop::scheduleRepeatingTimer(3s, [&] {
        if (++fired == 4) MainLoop::invalidateTimer(timer);  // stops from inside its own task
    });
    // No time has passed yet: nothing fires.
    MainLoop::runPending();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return fired == 4; }));
    // Four firings 3 s apart need at least 12 s on the virtual clock.
    EXPECT_GE(clock.clock().now() - start, 12s);
    runMainLoopBriefly(20ms);
    EXPECT_EQ(fired, 4);
}

TEST_F(MainLoopTests, InvalidatedTimerNeverFires) {
    ScopedVirtualClock clock;
    bool fired = false;
    MainLoop::TimerId timer = MainLoop::scheduleRepeatingTimer(1s, [&] { fired = true; });
    MainLoop::invalidateTimer(timer);
    MainLoop::invalidateTimer(timer + 1000);  // unknown: ignored
    // Well past the 1 s interval, so a timer that was still active would be due.
    clock.clock().advance(5s);
    MainLoop::runPending();
    EXPECT_FALSE(fired);
}

TEST_F(MainLoopTests, RunUntilGivesUpWhenThePredicateNeverHolds) {
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, 30ms));
}

TEST_F(MainLoopTests, WakeUpHookLetsAGuiLoopDriveTheQueue) {
    ScopedVirtualClock clock;
    std::atomic<int> wakeUps{0};
    MainLoop::setWakeUpHook([&] { ++wakeUps; });
    bool ran = false;
    std::thread([&] { MainLoop::post([&] { ran = true; }); }).join();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(MainLoop::runPending(), std::nullopt);  // no timer: nothing to arm
    EXPECT_TRUE(ran);

    MainLoop::scheduleRepeatingTimer(3s, [] {});
    // Scheduling a timer also calls the hook, so that a GUI loop can ask again how long it may
    // sleep.
    EXPECT_EQ(wakeUps, 2);
    clock.clock().advance(1s);
    // The result is the time left until the next timer: 3 s less the 1 s that has passed.
    EXPECT_EQ(MainLoop::runPending(), std::optional<platform::Clock::Duration>(2s));
}

TEST(ClockTests, ReplacedClockIsRestoredToTheSystemClock) {
    {
        ScopedVirtualClock clock;
        const auto before = platform::Clock::currentTime();
        platform::Clock::sleep(25s);
        EXPECT_EQ(platform::Clock::currentTime() - before, 25s);
        EXPECT_EQ(clock.clock().totalSlept(), 25s);
    }
    EXPECT_EQ(platform::Clock::current(), platform::Clock::system());
}
