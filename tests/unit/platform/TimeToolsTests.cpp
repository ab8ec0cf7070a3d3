/*
 * Runs the simulated machine's systemsetup and ntpq tools as child processes and compares their
 * exit status and text. The ntpq answer depends on time.usingNetworkTime in the machine
 * description, which the test switches off halfway.
 */
#include "SimMacFixture.h"
#include "platform/Process.h"

using nlohmann::json;

class TimeToolsTests : public SimMacFixture {};

TEST_F(TimeToolsTests, SystemsetupRefusesWithoutRootAndNtpqFollowsNetworkTime) {
    auto user = platform::Process::run({"/usr/sbin/systemsetup", {"-getnetworktimeserver"}});
    EXPECT_EQ(user.exitStatus, 1);
    EXPECT_EQ(user.output, "You need administrator access to run this tool... exiting!\n");

    auto peers = platform::Process::run({"/usr/sbin/ntpq", {"-p"}});
    EXPECT_EQ(peers.exitStatus, 0);
    // The leading newline pins the star to the first column, where ntpq marks the peer it has
    // selected.
    EXPECT_NE(peers.output.find("\n*time.apple.com  "), std::string::npos) << peers.output;

    editMachine([](json& m) { m["time"]["usingNetworkTime"] = false; });
    auto none = platform::Process::run({"/usr/sbin/ntpq", {"-p"}});
    EXPECT_EQ(none.output, "");
    EXPECT_EQ(none.error, "ntpq: read: Connection refused\n");
}
