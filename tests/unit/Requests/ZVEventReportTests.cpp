/*
 * Drives the event report senders and the direct JSON post, then checks what reached the fixture's
 * test server and what was logged. Helpers from ReportFixture build a configuration document,
 * return the received reports parsed as JSON and return the log lines. Settings, the actions
 * context and user defaults are shared state that a report draws on when it is sent, so a test can
 * change them between two sends with the same document. Reports and log lines pile up within a
 * test, so the checks either compare with a count taken beforehand or look at the last report.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Controllers/ZVMainWindowController.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Device/ZVDevice.h"
#include "Model/ZVActionsContext.h"
#include "ReportTestSupport.h"
#include "Requests/ZVEventReport.h"
#include "Requests/ZVReportPost.h"
#include "Utils/ZVUtils.h"
#include "platform/UserDefaults.h"

// Puts an empty actions context around the report fixture. The context is one shared instance, so
// an entry left by one test would show up as an identity or user description in the reports of the
// next.
class ZVEventReportTests : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        ZVActionsContext::sharedContext().resetForTesting();
    }
    void TearDown() override {
        // Goes in the reverse order of SetUp, so the context is emptied while the base fixture is
        // still up.
        ZVActionsContext::sharedContext().resetForTesting();
        ReportFixture::TearDown();
    }
    // Leaves the context with the single entry U1. The old entries are removed first, so a name
    // set for an earlier case cannot stand in for one that is nullopt now.
    static void setCredentials(std::optional<std::string> san, std::optional<std::string> commonName,
                               std::optional<std::string> login) {
        auto& context = ZVActionsContext::sharedContext();
        context.removeAllCredentials();
        context.ensureCredentialsForUUID("U1");
        context.updateCredentialsForUUID("U1", [&](ZVCredentialsEntry& entry) {
            entry.sanName = san;
            entry.commonName = commonName;
            entry.login = login;
            // Names its own source, so a test can tell it from the description kept in the user
            // defaults.
            entry.userDescription = "from the context";
        });
    }
};

TEST_F(ZVEventReportTests, EachEventReportCarriesItsEvent) {
    struct Case {
        const char* what;
        // Gives the senders one signature, since some take a second flag and others only the
        // configuration.
        std::function<void(const ZVCloudConfig&)> send;
        const char* events;
        // Not the same as the type inside the reported action: the antivirus row reports 21 and
        // the time sync row 27, yet both leave 23 on the configuration.
        long typeSet;  // what the configuration's action type becomes
        // Lines expected ahead of the report's content, written without their "_DEBUG::" prefix.
        // The last two rows expect none.
        std::vector<std::string> debugLines;
        std::string replyLine;  // "<level>::result" or, written without a level, "result"
    };
    const std::string wizard = "Sending report with ZVMainWindowController";
    ZVDevice::currentDeviceJSON();  // its first making logs lines of its own
    const Case cases[] = {
        {"user cancelled", [](const ZVCloudConfig& c) { ZVEventReport::sendUserCancelled(c, false); },
         R"([{"code":2,"action":{"type":23,"errorCode":29,"errorMessage":"User Cancelled"}}])", 23, {wizard},
         "_DEBUG::result"},
        {"antivirus", [](const ZVCloudConfig& c) { ZVEventReport::sendSysCheckAntivirus(c, false); },
         R"([{"code":2018,"action":{"type":21,"errorCode":12,"errorMessage":"No AV detected"}}])", 23, {wizard},
         "_DEBUG::result"},
        {"time sync", [](const ZVCloudConfig& c) { ZVEventReport::sendTimeSync(c); },
         R"j([{"code":2701,"action":{"type":27,"errorCode":-1,"errorMessage":"Time synchronization failed [TVL_ZELVANE_ACTION_TYPE_TIMECHECK] (1460)"}}])j",
         23, {wizard}, "_DEBUG::result"},
        {"Wi-Fi before 10.7", [](const ZVCloudConfig& c) { ZVEventReport::sendConfigurationSuccess(c); },
         R"([{"code":0,"action":{"type":5,"errorCode":30,"errorMessage":"Configuration Succeeded"}}])", 5,
         {"Sending report with ZVAddWlanActionOperation"}, "result"},
        {"Wi-Fi from 10.7", [](const ZVCloudConfig& c) { ZVEventReport::sendConfigurationSuccessLion(c, false); },
         R"([{"code":0,"action":{"type":5,"errorCode":30,"errorMessage":"Configuration Succeeded"}}])", 5, {},
         "_INFO::result"},
        {"wired from 10.7", [](const ZVCloudConfig& c) { ZVEventReport::sendConfigurationSuccessLion(c, true); },
         R"([{"code":0,"action":{"type":25,"errorCode":30,"errorMessage":"Configuration Succeeded LAN"}}])", 25, {},
         "_INFO::result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each row, because sending writes the action type into it and a value
        // left by the previous row could hide a missing write.
        auto cloudConfig = document();
        size_t before = reportsReceived();
        size_t linesBefore = logLines().size();
        c.send(*cloudConfig);
        auto reports = jsonReports();
        // Must stop the test here on a mismatch, since back() below needs at least one report.
        ASSERT_EQ(reports.size(), before + 1);
        const auto& report = reports.back();
        EXPECT_EQ(report["type"], "eventReport");
        EXPECT_EQ(report["source"], "device");
        EXPECT_EQ(report["configInfo"]["organizationId"], "org-7f3c");
        // Compared as parsed JSON, so the order of keys and the spacing do not matter.
        EXPECT_EQ(report["deviceEvents"], nlohmann::json::parse(c.events));
        EXPECT_FALSE(report.contains("identity"));
        EXPECT_FALSE(report["device"].contains("userDescription"));  // the context has no entry
        EXPECT_EQ(cloudConfig->deviceConfigurations()->actionTypeValue(), c.typeSet);

        std::vector<std::string> all = logLines();
        std::vector<std::string> lines(all.begin() + static_cast<long>(linesBefore), all.end());
        // The two extra lines are the report's content and the server's reply. The time sync row
        // has one debug line and so expects three, the wired row has none and expects two.
        ASSERT_EQ(lines.size(), c.debugLines.size() + 2) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < c.debugLines.size(); ++i) EXPECT_EQ(lines[i], "_DEBUG::" + c.debugLines[i]);
        // rfind with position 0 can match only at the very start, so this asks whether the line
        // begins with the text; the rest of the line is left open.
        EXPECT_EQ(lines[c.debugLines.size()].rfind("_DEBUG::Report Content {", 0), 0u) << lines[c.debugLines.size()];
        EXPECT_EQ(lines.back().rfind(c.replyLine + " {\"status\":\"received\"}", 0), 0u) << lines.back();
    }
}

TEST_F(ZVEventReportTests, CredentialsOperationDocumentsNameTheSerialNumber) {
    auto cloudConfig = document();
    // The serial number ends up in two places: in brackets at the end of the error message, and in
    // the configuration, as the check of certSerialNum shows.
    auto enrolled = ZVEventReport::enrollmentSuccessDocument(*cloudConfig, false, std::string("0A1B2C"));
    ASSERT_TRUE(enrolled);
    EXPECT_EQ(nlohmann::json::parse(*enrolled)["deviceEvents"],
              nlohmann::json::parse(
                  R"([{"code":0,"action":{"type":23,"errorCode":2300,"errorMessage":"Enrollment Succeeded [0A1B2C]"}}])"));
    EXPECT_EQ(cloudConfig->deviceConfigurations()->certSerialNum(), "0A1B2C");
    // Without a serial number the message ends after the text, with no empty brackets.
    auto preAuth = ZVEventReport::preAuthSuccessDocument(*cloudConfig, false, std::nullopt);
    ASSERT_TRUE(preAuth);
    EXPECT_EQ(nlohmann::json::parse(*preAuth)["deviceEvents"],
              nlohmann::json::parse(R"([{"code":0,"action":{"type":23,"errorCode":48,"errorMessage":"PreAuth Succeeded"}}])"));
    // They are only built: the credentials operation posts them itself.
    EXPECT_EQ(reportsReceived(), 0u);
}

TEST_F(ZVEventReportTests, UserIdentityPrefersTheCertificateNames) {
    struct Case {
        std::optional<std::string> san, commonName, login;
        std::optional<std::string> identity;
    };
    // The names are tried in the order san, common name, login, and the first usable one becomes
    // the identity. In the third row the search falls through to "alice"; in the last nothing is
    // left, and the key is then absent rather than null.
    const Case cases[] = {
        {"alice@example.com", "Alice Example", "alice", "alice@example.com"},
        {"", "Alice Example", "alice", "Alice Example"},
        {std::nullopt, "", "alice", "alice"},
        {"", "", "", std::nullopt},
    };
    auto cloudConfig = document();
    // Set after the document was made and still effective, because the document uses the fixture's
    // settings object itself.
    settings->setReportUserIdentity(true);
    for (const Case& c : cases) {
        setCredentials(c.san, c.commonName, c.login);
        ZVEventReport::sendTimeSync(*cloudConfig);
        auto report = jsonReports().back();
        if (c.identity) EXPECT_EQ(report["identity"], *c.identity);
        else EXPECT_FALSE(report.contains("identity"));
    }
    // The context still holds the last row's entry, which yields no identity anyway, so this
    // confirms that the key stays out once the setting is off.
    settings->setReportUserIdentity(false);
    ZVEventReport::sendTimeSync(*cloudConfig);
    EXPECT_FALSE(jsonReports().back().contains("identity"));
}

TEST_F(ZVEventReportTests, DeviceFlagChoosesWhereTheDescriptionComesFrom) {
    setCredentials(std::nullopt, std::nullopt, "alice");
    platform::UserDefaults::standard().setString("userDescription", "from the defaults");
    auto cloudConfig = document();
    // Both sources are filled with different texts, so a mix-up shows: true takes the description
    // from the user defaults, false from the actions context.
    ZVEventReport::sendUserCancelled(*cloudConfig, true);
    ZVEventReport::sendUserCancelled(*cloudConfig, false);
    auto reports = jsonReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["device"]["userDescription"], "from the defaults");
    EXPECT_EQ(reports[1]["device"]["userDescription"], "from the context");
}

TEST_F(ZVEventReportTests, IPAddressOnlyWhenAskedAndKnown) {
    auto cloudConfig = document();
    settings->setReportIP(true);
    ZVEventReport::sendTimeSync(*cloudConfig);
    // The default Mac's Wi-Fi has an address; without one the key is left out.
    auto withAddress = jsonReports().back();
    ASSERT_TRUE(withAddress.contains("ipAddress"));
    // Takes the IPv4 addresses from every interface, not just Wi-Fi, so that no other interface
    // can supply one.
    editMachine([](nlohmann::json& machine) {
        for (auto& interface : machine["network"]["interfaces"]) interface["ipv4"] = nlohmann::json::array();
    });
    // Without this the address found for the first report could be served again from the cache,
    // and the edit above would go unnoticed.
    ZVUtils::resetCachesForTesting();
    ZVEventReport::sendTimeSync(*cloudConfig);
    EXPECT_FALSE(jsonReports().back().contains("ipAddress"));
}

TEST_F(ZVEventReportTests, NothingIsSentOrLoggedWithoutReportingOrServer) {
    auto disabled = document(false);
    auto noServer = document(true, std::string());
    auto noSettings = document();
    // The next two documents lack a link in the chain from document to configuration to reporting
    // settings. The senders have to stop quietly at either gap.
    noSettings->deviceConfigurations()->setReportingDetails(nullptr);
    auto noConfiguration = document();
    noConfiguration->setDeviceConfigurations(nullptr);
    ZVDevice::currentDeviceJSON();  // its first making logs lines of its own
    // Counted after the device description has been made, so that its lines do not spoil the
    // comparison.
    size_t before = logLines().size();
    for (const auto& cloudConfig : {disabled, noSettings, noConfiguration}) {
        ZVEventReport::sendUserCancelled(*cloudConfig, false);
        ZVEventReport::sendConfigurationSuccessLion(*cloudConfig, true);
    }
    EXPECT_EQ(logLines().size(), before) << ::testing::PrintToString(logLines());
    // No server: the sender's own lines, but no post and no error.
    ZVEventReport::sendTimeSync(*noServer);
    // A reply is logged with the word "result", so the absence of such a line shows that no
    // exchange took place.
    EXPECT_TRUE(linesWith("result").empty());
    EXPECT_TRUE(linesWith("ERROR").empty());
    EXPECT_EQ(reportsReceived(), 0u);
}

TEST_F(ZVEventReportTests, DirectPostIsJSONOnEveryVersionAndIgnoresTheStatus) {
    setOSVersion(10, 6, 8);
    // The body is neither JSON nor a success answer. It is still logged as an ordinary result, as
    // the check below shows.
    answerRequest("report", std::nullopt, 503, std::nullopt, "<html>down</html>");
    auto cloudConfig = document();
    ZVEventReport::sendSysCheckAntivirus(*cloudConfig, false);
    ASSERT_EQ(jsonReports().size(), 1u);
    EXPECT_TRUE(xmlReports().empty());
    EXPECT_EQ(linesWith("_DEBUG::result <html>down</html>").size(), 1u);

    // The credentials operation is told why nothing went out.
    EXPECT_EQ(ZVReportPost::postJSON(settings, std::nullopt, {})->info("message"), "bad xml");
    // A payload is given this time, so the missing server is the one thing left to complain about.
    settings->setServer(std::nullopt);
    EXPECT_EQ(ZVReportPost::postJSON(settings, std::string("{}"), {})->info("message"), "bad url");
    // Payload and server are both missing now, yet the result is null and not an error: the
    // reporting switch is checked before either of them.
    settings->setEnableReporting(false);
    EXPECT_EQ(ZVReportPost::postJSON(settings, std::nullopt, {}), nullptr);
}

TEST_F(ZVEventReportTests, WizardBuildersReportFromItsDocument) {
    // Builds a credentials action holding one credentials object per given type, in the given
    // order.
    auto credentials = [](std::vector<uint64_t> types) {
        auto action = std::make_shared<ZVCredentialsAction>();
        std::vector<std::shared_ptr<ZVCredentials>> list;
        for (uint64_t type : types) {
            list.push_back(std::make_shared<ZVCredentials>());
            list.back()->setType(type);
        }
        action->setCredentials(list);
        return action;
    };
    // Type 2 makes the difference between these two lists, and it counts even when it is not
    // first. An empty list, an action of another class and a null pointer all give false.
    EXPECT_TRUE(ZVMainWindowController::usesBrowserSignOn(credentials({0, 2})));
    EXPECT_FALSE(ZVMainWindowController::usesBrowserSignOn(credentials({0, 1})));
    EXPECT_FALSE(ZVMainWindowController::usesBrowserSignOn(std::make_shared<ZVCredentialsAction>()));
    EXPECT_FALSE(ZVMainWindowController::usesBrowserSignOn(std::make_shared<ZVAction>()));
    EXPECT_FALSE(ZVMainWindowController::usesBrowserSignOn(nullptr));

    auto controller = std::make_shared<ZVMainWindowController>();
    controller->JsonGenerationTimeSync();  // no document yet: nothing
    controller->setCloudConfig(document());
    controller->JsonGenerationUserCancelled();
    controller->JsonGenerationSysCheckAntivirus();
    controller->JsonGenerationTimeSync();
    auto reports = jsonReports();
    // Three and not four: the call made before the document was set sent nothing. The codes below
    // also show that the reports arrive in the order of the calls.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0]["deviceEvents"][0]["code"], 2);
    EXPECT_EQ(reports[1]["deviceEvents"][0]["code"], 2018);
    EXPECT_EQ(reports[2]["deviceEvents"][0]["code"], 2701);
}
