/*
 * Runs the proxy operation against a simulated Mac and compares its system preferences before and
 * after. SetUp extends the machine with two more network services, and each test chooses the
 * answer to the administrator prompt before it calls run. That helper gets the operation from the
 * factory, starts it and keeps the main loop going until the work is done. The outcome is then
 * judged by the preferences read back from disk, the count of applies and the returned error.
 */
#include <gtest/gtest.h>

#include "ActionOperations/ZVOperationFactory.h"
#include "ActionOperations/ZVProxyConfigurationActionOperation.h"
#include "MainLoopTestSupport.h"
#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Model/ZVCloudConfig.h"
#include "PropertyList.h"
#include "SimMacFixture.h"
#include "SystemPreferencesFile.h"
#include "Utils/ZVUtils.h"

using nlohmann::ordered_json;

namespace {

constexpr const char* kWiFi = "8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F";
constexpr const char* kWiFi2 = "11111111-2222-4333-8444-555555555555";
constexpr const char* kModem = "66666666-7777-4888-9999-AAAAAAAAAAAA";

class ZVProxyConfigurationActionOperationTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // A second Wi-Fi service, and a modem with AirPort hardware that must stay untouched.
        editMachine([](nlohmann::json& m) {
            m["network"]["services"].push_back({{"id", kWiFi2}, {"userDefinedName", "Wi-Fi 2"}, {"type", "Ethernet"},
                                                {"hardware", "AirPort"}, {"device", "en2"}});
            // Type and hardware equal those of the Wi-Fi service above, so hardware alone cannot
            // tell the two apart. Only id, name and device differ.
            m["network"]["services"].push_back({{"id", kModem}, {"userDefinedName", "Bluetooth-Modem"},
                                                {"type", "Ethernet"}, {"hardware", "AirPort"}, {"device", "en4"}});
        });
    }

    static std::shared_ptr<ZVProxyConfiguration> serverProxy() {
        auto proxy = std::make_shared<ZVProxyConfiguration>();
        proxy->setUseProxyServer(true);
        proxy->setProxyServer("proxy.example.org");
        proxy->setProxyPort(3128);
        proxy->setAutomaticallyDetectSettings(true);
        return proxy;
    }

    // Goes through the factory, so the mapping from the action to its operation class is tested
    // along with the work. Without an operation it returns an error of its own, which makes
    // callers that expect nullptr fail instead of crashing here.
    ZVErrorPtr run(std::shared_ptr<ZVProxyConfiguration> proxy) {
        auto action = std::make_shared<ZVProxyConfigurationAction>();
        action->setType(13);
        action->setProxyConfiguration(std::move(proxy));
        auto operation = ZVOperationFactory::operationWithAction(action, std::make_shared<ZVCloudConfig>());
        EXPECT_TRUE(std::dynamic_pointer_cast<ZVProxyConfigurationActionOperation>(operation));
        if (!operation) return ZVMakeError("test", -1);
        operation->start();
        EXPECT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
        return operation->error();
    }

    // A file that cannot be read gives a null JSON value, which then fails the comparisons instead
    // of throwing.
    ordered_json prefs() const {
        return simmac::readPropertyListFile(simmac::systemPreferencesFile()).value_or(ordered_json());
    }
};

TEST_F(ZVProxyConfigurationActionOperationTest, EveryWiFiServiceGetsTheProxyAndNothingElseChanges) {
    answerAdminPrompt(kAdminPassword);
    ordered_json before = prefs();

    EXPECT_EQ(run(serverProxy()), nullptr);

    // Starting from the snapshot means that a change to a key not named below fails the comparison
    // too. ordered_json also compares the order of keys, so new keys have to be added here in the
    // order the result has them.
    ordered_json expected = before;
    for (const char* id : {kWiFi, kWiFi2}) {
        ordered_json& proxies = expected["NetworkServices"][id]["Proxies"];
        proxies["HTTPEnable"] = 1;
        proxies["HTTPProxy"] = "proxy.example.org";
        proxies["HTTPPort"] = 3128;
        proxies["ProxyAutoDiscoveryEnable"] = 1;
        // This flag is a boolean while the other switches are numbers. JSON false and 0 are not
        // equal, so the type is checked as well.
        proxies["ProxyAutoConfigEnable"] = false;
    }
    EXPECT_EQ(prefs(), expected);  // the wired, Bluetooth PAN and Bluetooth-Modem services untouched
    // Two services were changed, but they share a single apply.
    EXPECT_EQ(simmac::systemPreferencesApplyCount(), 1);
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(ZVProxyConfigurationActionOperationTest, WithoutAProxyServerAnEarlierServerStaysButIsDisabled) {
    answerAdminPrompt(kAdminPassword);
    // The next run relies on the server and port written by this one, hence ASSERT.
    ASSERT_EQ(run(serverProxy()), nullptr);

    auto off = std::make_shared<ZVProxyConfiguration>();
    off->setUseAutomaticConfigurationScript(true);  // without a URL: stays off
    ASSERT_EQ(run(off), nullptr);
    const ordered_json proxies = prefs()["NetworkServices"][kWiFi]["Proxies"];
    EXPECT_EQ(proxies["HTTPEnable"], 0);
    EXPECT_EQ(proxies["HTTPProxy"], "proxy.example.org");
    EXPECT_EQ(proxies["HTTPPort"], 3128);
    EXPECT_EQ(proxies["ProxyAutoDiscoveryEnable"], 0);
    EXPECT_EQ(proxies["ProxyAutoConfigEnable"], false);
    // proxies is const, and operator[] on a const object must not be given a missing key, so
    // absence is tested with contains.
    EXPECT_FALSE(proxies.contains("ProxyAutoConfigURLString"));

    auto pac = std::make_shared<ZVProxyConfiguration>();
    pac->setUseAutomaticConfigurationScript(true);
    pac->setAutomaticConfigurationScriptURL("http://wpad.example.org/proxy.pac");
    ASSERT_EQ(run(pac), nullptr);
    // The second Wi-Fi service is read this time, after the first one above, so both are covered
    // across the runs.
    EXPECT_EQ(prefs()["NetworkServices"][kWiFi2]["Proxies"]["ProxyAutoConfigEnable"], true);
    EXPECT_EQ(prefs()["NetworkServices"][kWiFi2]["Proxies"]["ProxyAutoConfigURLString"],
              "http://wpad.example.org/proxy.pac");
}

TEST_F(ZVProxyConfigurationActionOperationTest, ARefusedAdministratorPromptFailsTheCommitAndChangesNothing) {
    struct Case {
        int minor;
        long code;
    };
    // The error code depends on the system version: 29 on 10.14 and 3 on 10.6. Domain, message and
    // printed lines are the same for both.
    for (Case c : {Case{14, 29}, Case{6, 3}}) {
        SCOPED_TRACE(c.minor);
        setOSVersion(10, c.minor);
        // Dropped after the version changes, so that nothing cached in the previous round decides
        // this one.
        ZVUtils::resetCachesForTesting();
        answerAdminPrompt(std::nullopt);
        ordered_json before = prefs();

        testing::internal::CaptureStdout();
        ZVErrorPtr error = run(serverProxy());
        std::string printed = testing::internal::GetCapturedStdout();

        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVSetProxyDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->userInfo, (std::map<std::string, std::string>{{"message", "proxy configuration failed"},
                                                                       {"action", "ProxyConfigurationAction"}}));
        // The line appears twice because the apply is still tried after the commit was refused.
        // The apply count below stays 0 all the same.
        EXPECT_EQ(printed, "ERROR : Permission denied\nERROR : Permission denied\n");  // commit, then apply
        EXPECT_EQ(prefs(), before);
        EXPECT_EQ(simmac::systemPreferencesApplyCount(), 0);
    }
}

TEST_F(ZVProxyConfigurationActionOperationTest, AMachineWithoutWiFiServicesSucceedsWithItsServicesUnchanged) {
    editMachine([](nlohmann::json& m) {
        for (auto& service : m["network"]["services"]) service["hardware"] = "Ethernet";
    });
    answerAdminPrompt(kAdminPassword);
    ordered_json before = prefs();
    EXPECT_EQ(run(serverProxy()), nullptr);
    EXPECT_EQ(prefs(), before);
    // The apply takes place even when no service was edited.
    EXPECT_EQ(simmac::systemPreferencesApplyCount(), 1);
}

}  // namespace
