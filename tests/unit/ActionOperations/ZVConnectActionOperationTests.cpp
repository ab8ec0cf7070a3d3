/*
 * Runs the connect operation on a simulated Mac under a virtual clock, and checks its outcome
 * together with the networksetup commands it issued. Tests that run it build a small cloud
 * configuration with operation(), may first set the allowed names in the shared ZVActionsContext,
 * and then wait for the end. The operation switches Wi-Fi off and on, polls the current network,
 * and leaves its result in error() and in the context's connectedSSID. The address rule and the
 * factory's choice are checked without a run.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ActionOperations/ZVConnectActionOperation.h"
#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "OperationRunSupport.h"
#include "SimMacFixture.h"
#include "VirtualClock.h"

using namespace std::chrono_literals;
using nlohmann::json;

// Starts each test from a Mac on 10.6.8 with one auto-join network and a usable address, so a test
// only has to state what differs.
class ZVConnectActionOperationTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        setOSVersion(10, 6, 8);
        // The context is shared by the whole process, so names left by an earlier test would
        // otherwise decide this one.
        ZVActionsContext::sharedContext().resetForTesting();
        editMachine([](json& m) {
            // json::array keeps the outer level a list even with a single entry; the inner pairs
            // become one network object.
            m["wifi"]["networks"] = json::array({{{"ssid", "Tornvale Staff"},
                                                  {"bssid", "00:1c:b3:00:00:03"},
                                                  {"security", "wpa2-enterprise"},
                                                  {"autoJoin", true}}});
            m["wifi"]["dhcp"] = {{"after", 2}, {"address", "10.20.30.40"}};
        });
    }

    static std::shared_ptr<ZVSSID> ssid(const std::string& name) {
        auto s = std::make_shared<ZVSSID>();
        s->setName(name);
        return s;
    }

    // A document with one add-Wi-Fi action of the EAP method, and the connect action.
    std::shared_ptr<ZVConnectActionOperation> operation(bool checkForIP, const std::string& eapMethod) {
        // The EAP method is reachable only through the cloud configuration: the connect action
        // does not carry it, yet it decides the error code (TLS 20, PEAP 4).
        auto profile = std::make_shared<ZVWLANProfile>();
        profile->addSSID(ssid("Tornvale Staff"));
        auto eap = std::make_shared<ZVEAP>();
        eap->setMethod(eapMethod);
        profile->setEap(eap);
        auto addWlan = std::make_shared<ZVAddWLANAction>();
        addWlan->setType(5);
        addWlan->setWlanProfile(profile);
        auto connect = std::make_shared<ZVConnectAction>();
        connect->setType(12);
        connect->setCheckForIP(checkForIP);
        auto device = std::make_shared<ZVConfiguration>();
        device->addAction(addWlan);
        device->addAction(connect);
        auto config = std::make_shared<ZVCloudConfig>();
        config->setDeviceConfigurations(device);
        auto op = std::make_shared<ZVConnectActionOperation>();
        op->setAction(connect);
        op->setCloudConfig(config);
        return op;
    }

    // Sleeps are counted here instead of waited for, which lets the tests compare exact durations.
    ScopedVirtualClock clock_;
};

// The list holds a second name, so the match must be found beyond the first entry, and the "stale"
// name must be replaced by the one really joined.
TEST_F(ZVConnectActionOperationTests, JoinsTheValidNetworkAfterAPowerCycle) {
    ZVActionsContext::sharedContext().setValidSsids(std::vector{ssid("Other"), ssid("Tornvale Staff")});
    ZVActionsContext::sharedContext().setConnectedSSID("stale");
    auto op = operation(true, "PEAP");
    ASSERT_TRUE(runOperationToEnd(op));
    EXPECT_FALSE(op->error());
    EXPECT_EQ(ZVActionsContext::sharedContext().connectedSSID(), "Tornvale Staff");

    auto calls = argvOf(toolCalls(), "networksetup");
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], json({"networksetup", "-setairportpower", "en0", "off"}));
    EXPECT_EQ(calls[1], json({"networksetup", "-setairportpower", "en0", "on"}));
    // From index 2 on there may be only polls, which proves that a successful run does a single
    // power cycle. Their number is left open.
    for (size_t i = 2; i < calls.size(); ++i) EXPECT_EQ(calls[i], json({"networksetup", "-getairportnetwork", "en0"}));
    EXPECT_TRUE(logContains("script result Current AirPort Network: Tornvale Staff"));
    EXPECT_TRUE(logContains("----connected ssid Tornvale Staff"));
    EXPECT_TRUE(logContains("connected, ip address 10.20.30.40"));
    EXPECT_TRUE(logContains("valid ssid name Other"));
    EXPECT_TRUE(logContains("success, connected"));
    // The expected text stops right after the class name, so whatever the log prints for each
    // object beyond that is not compared.
    EXPECT_TRUE(logContains("CONNECT ACTION STARTED.\n\nVALID SSIDS\n(\n    <ZVSSID: "));
    EXPECT_GE(clock_.clock().totalSlept(), 3500ms);
}

// The off and on commands have three words here instead of four, because the 10.5 tool takes no
// interface.
TEST_F(ZVConnectActionOperationTests, OnLeopardThePowerCommandsNameNoInterface) {
    setOSVersion(10, 5, 8);
    ZVActionsContext::sharedContext().setValidSsids(std::vector{ssid("Tornvale Staff")});
    ASSERT_TRUE(runOperationToEnd(operation(true, "PEAP")));
    auto calls = argvOf(toolCalls(), "networksetup");
    EXPECT_EQ(calls[0], json({"networksetup", "-setairportpower", "off"}));
    EXPECT_EQ(calls[1], json({"networksetup", "-setairportpower", "on"}));
}

TEST_F(ZVConnectActionOperationTests, FailuresGiveTheirMessageAndTheTLSCode) {
    struct Case {
        json address;
        bool checkForIP;
        bool validListed;
        const char* eapMethod;
        const char* message;  // nullptr: success
        long code;
    } cases[] = {
        {nullptr, true, true, "PEAP", "timed out", 4},
        {"169.254.3.4", true, true, "tls", "bad ip assigned", 20},
        {"127.0.0.1", true, true, "PEAP", "bad ip assigned", 4},
        {"169.254.3.4", false, true, "PEAP", nullptr, 0},
        {"10.169.254.7", true, true, "PEAP", nullptr, 0},
        {"10.20.30.40", true, false, "PEAP", "wrong ssid", 4},
        {"10.20.30.40", true, false, "TLS", "wrong ssid", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.dump() + " " + c.eapMethod);
        // SetUp runs once for the whole table, so each row sets the address, the list and the old
        // name again.
        editMachine([&](json& m) { m["wifi"]["dhcp"]["address"] = c.address; });
        // A row without a valid list gets no list at all rather than an empty one, and the run
        // must then end with "wrong ssid".
        ZVActionsContext::sharedContext().setValidSsids(
            c.validListed ? std::optional(std::vector{ssid("Tornvale Staff")}) : std::nullopt);
        ZVActionsContext::sharedContext().setConnectedSSID("stale");
        // The clock keeps adding up over the rows, so only the difference belongs to this run.
        auto before = clock_.clock().totalSlept();
        auto op = operation(c.checkForIP, c.eapMethod);
        // A timed-out run is 81 real tool runs: slow in a sanitizer build, hence the longer limit.
        op->start();
        ASSERT_TRUE(runMainLoopUntil([&] { return op->isWorkDone(); }, std::chrono::minutes(3)));
        if (!c.message) {
            EXPECT_FALSE(op->error());
            EXPECT_EQ(ZVActionsContext::sharedContext().connectedSSID(), "Tornvale Staff");
            continue;
        }
        ASSERT_TRUE(op->error());
        EXPECT_EQ(op->error()->domain, "add_wlan_lion+");
        EXPECT_EQ(op->error()->code, c.code);
        EXPECT_EQ(op->error()->userInfo.at("message"), c.message);
        if (std::string(c.message) == "timed out") {
            // Each pass sleeps 3.5 s around the power cycle and 25 s over its polls, so three
            // passes make 85.5 s. The same passes give the 81 tool runs: 3 * (2 power commands +
            // 25 polls).
            EXPECT_EQ(clock_.clock().totalSlept() - before, 3 * (3500ms + 25s)) << "three passes of 25 polls";
        }
        // A rejected network must also clear the name, or later readers of the context would still
        // find "stale".
        if (std::string(c.message) == "wrong ssid") {
            EXPECT_FALSE(ZVActionsContext::sharedContext().connectedSSID());
        }
    }
}

// Cancelled while it polls (the window closed, or the run started over), the connect polls no more,
// power-cycles Wi-Fi no more, and ends as cancelled rather than with the "timed out" of the polls
// it left out.
TEST_F(ZVConnectActionOperationTests, ACancelledConnectPollsNoMoreAndEndsAsCancelled) {
    // Without an address the polling cannot succeed, so the cancel is what ends this run.
    editMachine([](json& m) { m["wifi"]["dhcp"]["address"] = nullptr; });
    auto op = operation(true, "PEAP");
    auto polls = [this] {
        size_t n = 0;
        // The comparison yields 0 or 1, so this adds one for each poll and skips the two power
        // commands.
        for (const auto& argv : argvOf(toolCalls(), "networksetup")) n += argv[1] == "-getairportnetwork";
        return n;
    };
    // The hook runs inside the operation's own sleeps, which places the cancel at an exact point:
    // the first sleep after the third poll. Sleeps of the power cycle see 0 polls and do nothing.
    clock_.clock().setSleepHook([op, polls] {
        if (!op->isCancelled() && polls() == 3) op->cancel();
    });
    ASSERT_TRUE(runOperationToEnd(op));
    // The hook holds its own reference to the operation, which is dropped here.
    clock_.clock().setSleepHook(nullptr);
    ASSERT_TRUE(op->error());
    EXPECT_EQ(op->error()->domain, NSCocoaErrorDomain);
    EXPECT_EQ(op->error()->code, NSUserCancelledError);
    EXPECT_EQ(argvOf(toolCalls(), "networksetup").size(), 2u + 3u) << "one power cycle and three polls";
    EXPECT_FALSE(logContains("timed out"));
}

TEST_F(ZVConnectActionOperationTests, AddressPrefixesNotSubstrings) {
    EXPECT_TRUE(ZVConnectActionOperation::isUnusableAddress("169.254.0.1"));
    EXPECT_TRUE(ZVConnectActionOperation::isUnusableAddress("127.0.0.1"));
    EXPECT_TRUE(ZVConnectActionOperation::isUnusableAddress("127.0.1.1"));
    EXPECT_FALSE(ZVConnectActionOperation::isUnusableAddress("10.169.254.7"));
    EXPECT_FALSE(ZVConnectActionOperation::isUnusableAddress("10.127.0.0.1"));
}

// The actions are plain ZVAction objects, so the type number alone has to select the operation: 12
// for connect, 4 for enable. The factory is reset on both sides to keep its state out of other
// tests.
TEST_F(ZVConnectActionOperationTests, TheFactoryMakesTheEnableAndPreLionConnectOperations) {
    ZVOperationFactory::resetForTesting();
    auto ofType = [](int type) {
        auto action = std::make_shared<ZVAction>();
        action->setType(type);
        return ZVOperationFactory::operationWithAction(action, nullptr);
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVConnectActionOperation>(ofType(12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVEnableWlanActionOperation>(ofType(4)));
    ZVOperationFactory::resetForTesting();
}
