/*
 * Checks the layout of log lines, the gates and names derived from the macOS version, and the
 * numeric comparison of version texts. Tests that depend on the system version set it with
 * setOSVersion before asking, and logged lines are read back through logLines.
 */
#include <gtest/gtest.h>

#include "SimMacFixture.h"
#include "Utils/ZVUtils.h"

class ZVUtilsLoggingTests : public SimMacFixture {};

TEST_F(ZVUtilsLoggingTests, WritesLevelNameTwoColonsAndTheFormattedMessage) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Found %ld matching identities", 2L);
    ZVUtils::TVLLOG(0, "debug %@", std::string("line"));
    ZVUtils::TVLLOG(2, "bad");
    ZVUtils::TVLLOG(3, "careful");
    std::vector<std::string> expected = {"_INFO::Found 2 matching identities", "_DEBUG::debug line", "_ERROR::bad",
                                         "_WARNING::careful"};
    // The whole log is compared, so an extra line or a changed order fails too.
    EXPECT_EQ(logLines(), expected);
}

TEST_F(ZVUtilsLoggingTests, UnknownLevelHasNoName) {
    EXPECT_EQ(NSStringFromMyTNLogLevel(7), "");
}

// The minor number of a 10.x release, followed by the answer expected from each gate.
struct VersionCase {
    int minor;
    bool leopard, lion, mountainLion, sierra, highSierra;
};

class ZVUtilsVersionGateTests : public SimMacFixture, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ZVUtilsVersionGateTests, GatesFollowTheNumericVersionComparison) {
    const VersionCase& c = GetParam();
    // Minor 10 is the telling case: compared as text, "10.10" would sort before "10.7" and fail
    // the Lion gate. Leopard is an exact match, true for 5 alone, while the other gates stay true
    // for later releases.
    setOSVersion(10, c.minor, 0);
    EXPECT_EQ(ZVUtils::isRunningLeopard(), c.leopard);
    EXPECT_EQ(ZVUtils::isRunningLionOrGreater(), c.lion);
    EXPECT_EQ(ZVUtils::isRunningMountainLionOrGreater(), c.mountainLion);
    EXPECT_EQ(ZVUtils::isRunningSierraOrGreater(), c.sierra);
    EXPECT_EQ(ZVUtils::isRunningHighSierraOrGreater(), c.highSierra);
}

INSTANTIATE_TEST_SUITE_P(Releases, ZVUtilsVersionGateTests,
                         ::testing::Values(VersionCase{5, true, false, false, false, false},
                                           VersionCase{6, false, false, false, false, false},
                                           VersionCase{7, false, true, false, false, false},
                                           VersionCase{9, false, true, true, false, false},
                                           VersionCase{10, false, true, true, false, false},
                                           VersionCase{12, false, true, true, true, false},
                                           VersionCase{13, false, true, true, true, true},
                                           VersionCase{14, false, true, true, true, true}));

TEST_F(ZVUtilsLoggingTests, VersionTextsAndReleaseNames) {
    setOSVersion(10, 14, 6);
    // The short form drops the patch number.
    EXPECT_EQ(ZVUtils::runningOSVersionString(), "10.14");
    EXPECT_EQ(ZVUtils::runningOSFullVersionString(), "10.14.6");
    EXPECT_EQ(ZVUtils::runningOSBuildModel(), "Mojave");
    setOSVersion(10, 15, 0);
    // A release without a known name gives an empty optional, not a guess.
    EXPECT_EQ(ZVUtils::runningOSBuildModel(), std::nullopt);
    setOSVersion(10, 10, 5);
    EXPECT_EQ(ZVUtils::runningOSBuildModel(), "Yosemite");
}

TEST(ZVUtilsNumericCompare, DigitRunsCompareAsNumbers) {
    EXPECT_EQ(ZVUtils::numericCompare("10.10", "10.7"), 1);
    EXPECT_EQ(ZVUtils::numericCompare("10.9", "10.12"), -1);
    EXPECT_EQ(ZVUtils::numericCompare("10.12", "10.12"), 0);
    // When one text runs out first, the longer one is greater.
    EXPECT_EQ(ZVUtils::numericCompare("10.12.1", "10.12"), 1);
    EXPECT_EQ(ZVUtils::numericCompare("11.0", "10.14"), 1);
}
