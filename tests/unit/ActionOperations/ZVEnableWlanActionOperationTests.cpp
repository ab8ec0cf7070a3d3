/*
 * Runs the operation that powers Wi-Fi on, on a simulated Mac whose Wi-Fi starts off. The global
 * addWLANwirelessAdapterFlag links the runs: at 1 the next run first checks the adapter and, once
 * that succeeds, sets the flag to 0 so later runs skip the check. Tests damage the simulated
 * interface, call run(), and then look at the error, the real power state and the networksetup
 * calls. The remaining tests cover the direct call and the text of the shell command.
 */
#include <gtest/gtest.h>

#include "ActionOperations/ZVEnableWlanActionOperation.h"
#include "Controllers/ZVWizardFlags.h"
#include "Model/Actions/ZVEnableWLANAction.h"
#include "OperationRunSupport.h"
#include "SimMacFixture.h"
#include "platform/WiFi.h"

using nlohmann::json;

class ZVEnableWlanActionOperationTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // Power starts off, so a later powered() can only be true because the operation switched
        // it on.
        editMachine([](json& m) { m["wifi"]["power"] = false; });
    }
    void TearDown() override {
        // The flag is global and some tests leave it at 1, which would turn the adapter check on
        // in the next test.
        addWLANwirelessAdapterFlag = 0;
        SimMacFixture::TearDown();
    }

    std::shared_ptr<ZVEnableWlanActionOperation> run() {
        auto operation = std::make_shared<ZVEnableWlanActionOperation>();
        auto action = std::make_shared<ZVEnableWLANAction>();
        action->setType(4);
        operation->setAction(action);
        // A non-fatal check, since a gtest ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(runOperationToEnd(operation));
        return operation;
    }

    // Finds the interface by kind and not by name, so it still works after a test has emptied
    // bsdName.
    void setWifiInterface(const std::function<void(json&)>& change) {
        editMachine([&](json& m) {
            for (auto& i : m["network"]["interfaces"])
                if (i["kind"] == "IEEE80211") change(i);
        });
    }

    bool powered() { return platform::WiFi::CWInterface::interfaceWithName("en0")->powerOn(); }
};

TEST_F(ZVEnableWlanActionOperationTests, FirstRunChecksTheAdapterThenPowersWiFiOn) {
    addWLANwirelessAdapterFlag = 1;
    auto first = run();
    EXPECT_FALSE(first->error());
    EXPECT_TRUE(first->isWirelessAdapterAvailable());
    EXPECT_EQ(addWLANwirelessAdapterFlag.load(), 0);
    EXPECT_TRUE(powered());
    EXPECT_EQ(argvOf(toolCalls(), "networksetup"), std::vector<json>({{"networksetup", "-setairportpower", "en0", "on"}}));
    EXPECT_EQ(first->progress(), 1.0);

    // Later runs skip the check: an adapter gone down meanwhile is not noticed.
    setWifiInterface([](json& i) { i["up"] = false; });
    // A new operation reports no available adapter because it never looked, yet it still powers
    // Wi-Fi on, which makes the second networksetup call.
    auto second = run();
    EXPECT_FALSE(second->error());
    EXPECT_FALSE(second->isWirelessAdapterAvailable());
    EXPECT_EQ(argvOf(toolCalls(), "networksetup").size(), 2u);
}

TEST_F(ZVEnableWlanActionOperationTests, AMissingOrStoppedAdapterFailsTheFirstRunWith800) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
    } cases[] = {
        {"down", [](json& i) { i["up"] = false; }},
        {"not running", [](json& i) { i["running"] = false; }},
        {"loop-back", [](json& i) { i["loopback"] = true; }},
    };
    for (const auto& c : cases) {
        // Puts interface 0 back in order so that each case breaks one condition only; this relies
        // on interface 0 being the Wi-Fi one.
        editMachine([](json& m) {
            m["network"]["interfaces"][0]["up"] = true;
            m["network"]["interfaces"][0]["running"] = true;
            m["network"]["interfaces"][0]["loopback"] = false;
        });
        setWifiInterface(c.change);
        // Set again for each case, because with the flag at 0 the damage would go unnoticed.
        addWLANwirelessAdapterFlag = 1;
        auto operation = run();
        ASSERT_TRUE(operation->error()) << c.what;
        EXPECT_EQ(operation->error()->domain, "ZVAdapterErrorDomain");
        EXPECT_EQ(operation->error()->code, 800);
        EXPECT_EQ(operation->error()->userInfo.at("message"), "Wireless Adapter Not Available");
        EXPECT_FALSE(powered()) << "Wi-Fi power is not touched";
    }
    EXPECT_TRUE(argvOf(toolCalls(), "networksetup").empty());
}

TEST_F(ZVEnableWlanActionOperationTests, NoWiFiInterfaceNameGivesTheVersionsCode) {
    setWifiInterface([](json& i) { i["bsdName"] = ""; });
    // With the check off, the missing name is found later and the code depends on the system: 3 on
    // 10.6, 29 on 10.7 and 10.14.
    for (auto [minor, code] : {std::pair{6, 3L}, std::pair{7, 29L}, std::pair{14, 29L}}) {
        setOSVersion(10, minor, 0);
        auto operation = run();
        ASSERT_TRUE(operation->error());
        EXPECT_EQ(operation->error()->domain, "ZVActionErrorDomain");
        EXPECT_EQ(operation->error()->code, code) << minor;
        EXPECT_EQ(operation->error()->userInfo.at("message"), "no wireless device availabe");
        EXPECT_EQ(operation->error()->userInfo.at("action"), "EnableWlanAction");
    }
    // With the check on, no name means no adapter: 800 comes first.
    addWLANwirelessAdapterFlag = 1;
    EXPECT_EQ(run()->error()->code, 800);
}

// No action is set and start() is not called. The power is read right after the call returns, so
// executeOperation must finish its work before returning.
TEST_F(ZVEnableWlanActionOperationTests, TheWizardsDirectCallPowersOnWithoutTheQueue) {
    auto fresh = std::make_shared<ZVEnableWlanActionOperation>();
    fresh->executeOperation();
    EXPECT_FALSE(fresh->error());
    EXPECT_TRUE(powered());
}

TEST_F(ZVEnableWlanActionOperationTests, TheInterfaceNameIsOneQuotedShellWord) {
    EXPECT_EQ(ZVEnableWlanActionOperation::airportPowerScript("en0", true), "networksetup -setairportpower 'en0' on");
    // Each quote in the name becomes '\'' (close, escaped quote, reopen), so the semicolons stay
    // part of the word. The name's last quote and the closing one together read '\'''.
    EXPECT_EQ(ZVEnableWlanActionOperation::airportPowerScript("en0'; touch x; '", true),
              "networksetup -setairportpower 'en0'\\''; touch x; '\\''' on");
    // 10.5's tool takes no interface.
    setOSVersion(10, 5, 8);
    // Only the ForThisMac variant looks at the system version: the same arguments drop the name on
    // 10.5.8 and keep it, quoted, on 10.6.8.
    EXPECT_EQ(ZVEnableWlanActionOperation::airportPowerScriptForThisMac("en0", false), "networksetup -setairportpower off");
    setOSVersion(10, 6, 8);
    EXPECT_EQ(ZVEnableWlanActionOperation::airportPowerScriptForThisMac("en0", false),
              "networksetup -setairportpower 'en0' off");
}
