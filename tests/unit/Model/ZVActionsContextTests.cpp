/*
 * Exercises the shared ZVActionsContext: credentials entries by UUID, valid networks, the
 * connected network and the paths of installed software. The tests work on one and the same
 * instance, so the fixture resets it before and after each of them to keep values from leaking
 * into the next. The last test writes from two threads and then counts what arrived.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Model/ZVActionsContext.h"

class ZVActionsContextTests : public ::testing::Test {
protected:
    void SetUp() override { context().resetForTesting(); }
    void TearDown() override { context().resetForTesting(); }
    static ZVActionsContext& context() { return ZVActionsContext::sharedContext(); }
};

TEST_F(ZVActionsContextTests, EntriesAreMadeOnlyByEnsureAndReadAsCopies) {
    // An update of an unknown UUID reports false and makes no entry; if it made one, the lookup
    // that follows would find it.
    EXPECT_FALSE(context().updateCredentialsForUUID("U1", [](ZVCredentialsEntry& e) { e.login = "x"; }));
    EXPECT_EQ(context().credentialsForUUID("U1"), std::nullopt);

    context().ensureCredentialsForUUID("U1");
    EXPECT_TRUE(context().updateCredentialsForUUID("U1", [](ZVCredentialsEntry& e) {
        e.login = "alice";
        e.pass = "pw";
    }));
    context().ensureCredentialsForUUID("U1");  // an existing entry is kept, not emptied
    auto entry = context().credentialsForUUID("U1");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->login, "alice");
    entry->login = "changed";  // a copy: the context keeps its own value
    EXPECT_EQ(context().credentialsForUUID("U1")->login, "alice");

    context().ensureCredentialsForUUID("U2");
    EXPECT_EQ(context().credentials().size(), 2u);
    EXPECT_NE(context().lastCredentialsEntry(), std::nullopt);
    context().removeAllCredentials();
    EXPECT_TRUE(context().credentials().empty());
    EXPECT_EQ(context().lastCredentialsEntry(), std::nullopt);
}

TEST_F(ZVActionsContextTests, ValidSsidsAppendAndConnectedSSIDResets) {
    EXPECT_EQ(context().validSsids(), std::nullopt);
    // Null elements are enough because only the number is compared: one and then two more give 3,
    // where a call that replaced the list would leave 2.
    context().appendValidSsids({nullptr});
    context().appendValidSsids({nullptr, nullptr});
    ASSERT_TRUE(context().validSsids().has_value());
    EXPECT_EQ(context().validSsids()->size(), 3u);

    context().setConnectedSSID(std::string("Corp"));
    context().setConnectedSSID(std::nullopt);
    EXPECT_EQ(context().connectedSSID(), std::nullopt);

    context().addInstalledSoftwarePath("/Volumes/A");
    context().addInstalledSoftwarePath("/tmp/B");
    EXPECT_EQ(context().installedSoftwarePaths(), (std::vector<std::string>{"/Volumes/A", "/tmp/B"}));
    context().removeAllInstalledSoftwarePaths();
    EXPECT_TRUE(context().installedSoftwarePaths().empty());
}

TEST_F(ZVActionsContextTests, TwoThreadsWritingAtOnceLoseNothing) {
    // The prompt (main thread) and an operation may use the context at the same time.
    context().ensureCredentialsForUUID("U");
    // The threads count from 0 to 499 and from 500 to 999, so no path occurs twice and 1000 of
    // them are expected.
    auto writer = [](int from) {
        for (int i = from; i < from + 500; ++i) {
            ZVActionsContext::sharedContext().addInstalledSoftwarePath(std::to_string(i));
            ZVActionsContext::sharedContext().appendValidSsids({nullptr});
            // Both threads overwrite the same field, so its final value depends on scheduling and
            // is not compared afterwards.
            ZVActionsContext::sharedContext().updateCredentialsForUUID(
                "U", [i](ZVCredentialsEntry& e) { e.commonName = std::to_string(i); });
        }
    };
    std::thread a(writer, 0), b(writer, 500);
    // Both joins must come before the counts, which could otherwise see a run still in progress.
    // Destroying a thread that has not been joined would also end the process.
    a.join();
    b.join();
    EXPECT_EQ(context().installedSoftwarePaths().size(), 1000u);
    EXPECT_EQ(context().validSsids()->size(), 1000u);
}
