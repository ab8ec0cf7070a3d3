#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>

#include "MainLoopTestSupport.h"
#include "SimMacFixture.h"
#include "Utils/ZVBackgroundThreads.h"

namespace {

using ZVBackgroundThreadsTest = SimMacFixture;

// What a work captured is part of it: it must be gone before the work counts as ended, or it
// would be destroyed after the wait for it is over (an operation let go during the exit).
struct Captured {
    explicit Captured(std::atomic<bool>* flag) : destroyed(flag) {}
    ~Captured() { *destroyed = true; }
    std::atomic<bool>* destroyed;
};

TEST_F(ZVBackgroundThreadsTest, TheWaitEndsOnlyOnceEveryWorkAndWhatItCapturedAreGone) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> destroyed{false};
    auto captured = std::make_shared<Captured>(&destroyed);
    ZVBackgroundThreads::start([released, captured] { released.wait(); });
    captured.reset();
    ZVBackgroundThreads::start([] {});  // a short one beside it

    bool done = false;
    bool destroyedAtDone = false;
    ZVBackgroundThreads::whenAllEnded(std::chrono::minutes(1), [&] {
        done = true;
        destroyedAtDone = destroyed;
    });
    runMainLoopBriefly();
    EXPECT_FALSE(done);
    EXPECT_GE(ZVBackgroundThreads::running(), 1u);

    release.set_value();
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(destroyedAtDone);
    EXPECT_EQ(ZVBackgroundThreads::running(), 0u);
}

TEST_F(ZVBackgroundThreadsTest, WithNothingRunningTheWaitEndsAtOnceAndAWorkThatNeverEndsOnlyAtItsLimit) {
    bool atOnce = false;
    ZVBackgroundThreads::whenAllEnded(std::chrono::minutes(1), [&] { atOnce = true; });
    EXPECT_TRUE(atOnce);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ZVBackgroundThreads::start([released] { released.wait(); });
    int calls = 0;
    ZVBackgroundThreads::whenAllEnded(std::chrono::milliseconds(100), [&] { ++calls; });
    ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
    EXPECT_EQ(ZVBackgroundThreads::running(), 1u);

    release.set_value();
    ASSERT_TRUE(runMainLoopUntil([] { return ZVBackgroundThreads::running() == 0; }));
    runMainLoopBriefly();
    EXPECT_EQ(calls, 1);  // once, not again when the work ends
}

TEST_F(ZVBackgroundThreadsTest, AThreadThatFailsToStartCountsNothingSoNoQuitWaitsForIt) {
    ZVBackgroundThreads::failNextStartForTesting();
    bool ran = false;
    EXPECT_THROW(ZVBackgroundThreads::start([&ran] { ran = true; }), std::system_error);
    EXPECT_EQ(ZVBackgroundThreads::running(), 0u);
    bool done = false;
    ZVBackgroundThreads::whenAllEnded(std::chrono::minutes(1), [&] { done = true; });
    EXPECT_TRUE(done);

    // The next one starts and is counted until it ends.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ZVBackgroundThreads::start([released] { released.wait(); });
    EXPECT_EQ(ZVBackgroundThreads::running(), 1u);
    release.set_value();
    ASSERT_TRUE(runMainLoopUntil([] { return ZVBackgroundThreads::running() == 0; }));
    EXPECT_FALSE(ran);
}

}  // namespace
