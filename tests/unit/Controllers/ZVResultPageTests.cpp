#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVReportsWait.h"
#include "Controllers/ZVResultPage.h"
#include "Requests/ZVReportFailSuccessOperation.h"
#include "VirtualClock.h"
#include "WizardTestFixture.h"
#include "platform/Workspace.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

ZVErrorPtr failure(long code, const char* domain = "ZVActionErrorDomain") {
    return ZVMakeError(domain, code, {{"message", "it failed"}});
}

class ZVResultPageTest : public WizardTestFixture {
protected:
    std::vector<std::string> openedURLs() {
        std::vector<std::string> urls;
        for (const auto& request : platform::Workspace::recordedRequests())
            if (request["request"] == "openURL") urls.push_back(request["url"]);
        return urls;
    }
};

// The message by the code of the error that ended the run and by OS version; the progress bar.
TEST_F(ZVResultPageTest, ResultTextsPerCodeRangeAndOSVersion) {
    struct Case {
        int minor;
        std::optional<long> code;
        std::function<std::string(const ZVError&)> expected;
    };
    // The connector text with its one integer placeholder (when it has one) filled with the code.
    auto connector = [](const ZVError& e) {
        std::string format = ZVExtensions::userErrorDescriptionConnector(e);
        std::size_t at = format.rfind("%ld");
        return at == std::string::npos ? format : format.substr(0, at) + std::to_string(e.code) + format.substr(at + 3);
    };
    auto userText = [](const ZVError& e) { return ZVExtensions::userErrorDescription(e); };
    auto xmlText = [](const ZVError& e) { return ZVExtensions::userErrorDescriptionXML(e); };
    const Case cases[] = {
        {14, std::nullopt, nullptr},
        {6, std::nullopt, nullptr},
        {14, 200, userText},
        {14, 201, connector},
        {14, 300, connector},
        {14, 440, connector},
        {14, 441, userText},
        {14, 4, userText},
        {6, 4, xmlText},
        {6, 300, connector},
        {6, 441, xmlText},
        {7, 1201, userText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("10." + std::to_string(c.minor) + " code " + (c.code ? std::to_string(*c.code) : "none"));
        restart();
        setOSVersion(10, c.minor);
        useOperations({scripted(c.code ? failure(*c.code) : nullptr)});
        launch(document(action(4, 0)));
        ASSERT_TRUE(onResultPage()) << driver().failure();
        if (!c.code) {
            EXPECT_EQ(state().message, text("IDS_JOINED"));
            EXPECT_EQ(state().progress, 3.0);
            continue;
        }
        std::string expected = c.expected(*failure(*c.code));
        EXPECT_EQ(state().message, expected);
        EXPECT_EQ(state().progress, 2.0);
        EXPECT_EQ(state().message.find('%'), std::string::npos) << "every placeholder filled";
    }
    // The tables' texts themselves: code 4 has a sentence only before 10.7, 300 takes the default
    // enrollment sentence with the code, 201 a sentence of its own without a code.
    EXPECT_NE(ZVExtensions::userErrorDescription(*failure(4)), ZVExtensions::userErrorDescriptionXML(*failure(4)));
    std::string text300 = connector(*failure(300));
    EXPECT_EQ(text300.substr(text300.size() - 5), "(300)");
    EXPECT_EQ(connector(*failure(201)), "Your user name or password was not accepted by the certificate service.");
}

// The connector text for 310 comes from the document: its own "%s%n" stays as written.
TEST_F(ZVResultPageTest, ConnectorTextFromTheDocumentIsFilledSafely) {
    useOperations({scripted(failure(310, "ZVCredentialsOperationErrorDomain"))});
    launch(document(action(23, 0), customization({{27, "Too many certificates %s%n %@ %d"}})));
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(state().message, "Too many certificates %s%n %@ %d(310)");
}

// The final report's action type and error per case, and the configuration-success reports by
// the profile flags (10.7 and later).
TEST_F(ZVResultPageTest, FinalAndConfigurationSuccessReportsPerCase) {
    struct Case {
        const char* name;
        std::vector<Maker> operations;
        std::string actions;
        // The final report's {code, type, errorCode}; nullopt: none is sent.
        std::optional<std::tuple<int, int, int>> finalReport;
        std::vector<std::pair<int, std::string>> configurationSuccess;  // type, message
    };
    const Case cases[] = {
        {"no profile", {scripted()}, action(4, 0), std::make_tuple(0, 4, 2300), {}},
        {"failure under rule 0", {scripted(failure(3, "ZVSetProxyDomain"))}, action(13, 0),
         std::make_tuple(3, 13, 3), {}},
        {"failure under an unknown rule", {scripted(failure(3, "ZVSetProxyDomain")), scripted()},
         action(13, 4) + action(4, 0), std::nullopt, {}},
        {"set aside, then success", {scripted(failure(1203, "OtherDomain")), scripted()}, action(12, 2) + action(4, 0),
         std::make_tuple(1201, 12, 29), {}},
        {"Wi-Fi profile", {installing(wlanConfigLionFlag)}, action(5, 0), std::make_tuple(0, 5, 2300),
         {{5, "Configuration Succeeded"}}},
        {"Wi-Fi before 10.7's operation", {installing(wlanConfigFlag)}, action(5, 0), std::make_tuple(0, 5, 2300),
         {{5, "Configuration Succeeded"}}},
        {"wired profile only", {installing(LanConfigLionFlag)}, action(25, 0), std::nullopt,
         {{25, "Configuration Succeeded LAN"}}},
        {"Wi-Fi and wired profiles", {installing(wlanConfigLionFlag), installing(LanConfigLionFlag)},
         action(5, 0) + action(25, 0), std::make_tuple(0, 25, 2300),
         {{25, "Configuration Succeeded LAN"}, {25, "Configuration Succeeded LAN"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        useOperations(c.operations);
        launch(document(c.actions));
        ASSERT_TRUE(onResultPage()) << driver().failure();
        std::optional<json> finalReport;
        std::vector<std::pair<int, std::string>> configurationSuccess;
        for (const json& event : events()) {
            if (event["action"]["errorCode"] == 30) {
                configurationSuccess.emplace_back(event["action"]["type"], event["action"]["errorMessage"]);
            } else {
                EXPECT_FALSE(finalReport) << "one final report";
                finalReport = event;
            }
        }
        EXPECT_EQ(configurationSuccess, c.configurationSuccess);
        ASSERT_EQ(finalReport.has_value(), c.finalReport.has_value());
        if (finalReport) {
            EXPECT_EQ((*finalReport)["code"], std::get<0>(*c.finalReport));
            EXPECT_EQ((*finalReport)["action"]["type"], std::get<1>(*c.finalReport));
            EXPECT_EQ((*finalReport)["action"]["errorCode"], std::get<2>(*c.finalReport));
        }
        ASSERT_TRUE(controller()->reportOperation() || !c.finalReport);
    }
}

// Before 10.7 the final report is the XML result document; no configuration-success report.
TEST_F(ZVResultPageTest, BeforeLionTheFinalReportIsXMLAndNoConfigurationSuccessIsSent) {
    setOSVersion(10, 6);
    useOperations({installing(wlanConfigFlag), scripted(failure(3, "ZVAddWLANProfileErrorDomain"))});
    launch(document(action(5, 0) + action(12, 0)));
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_TRUE(jsonReports().empty());
    std::vector<std::string> xml = xmlReports();
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_NE(xml[0].find("type=\"7\""), std::string::npos);
    EXPECT_NE(xml[0].find("<errorCode>3</errorCode>"), std::string::npos);
}

// A final report the server never answers is only logged; the page stays as it was.
TEST_F(ZVResultPageTest, FailedFinalReportIsOnlyLogged) {
    dropRequest(peers::ReportingService::kJsonEndpoint, 1);
    useOperations({scripted()});
    launch(document(action(4, 0)));
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_TRUE(logContains("_ERROR::report/success operation failed with error"));
    EXPECT_EQ(state().message, text("IDS_JOINED"));
    EXPECT_EQ(state().cancelButton.title, text("IDS_DONE"));
}

// Quitting opens the organization's success or failure page, only from the result page.
TEST_F(ZVResultPageTest, QuitOpensTheSuccessOrFailurePage) {
    enum class Quit { DoneOnResult, CancelOnResult, CancelOnWelcome };
    struct Case {
        const char* name;
        std::vector<Maker> operations;
        std::string actions;
        bool urls;
        Quit quit;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"success", {scripted()}, action(4, 0), true, Quit::DoneOnResult, {"https://campus.example/welcome"}},
        {"failure", {scripted(failure(3))}, action(4, 0), true, Quit::CancelOnResult, {"https://campus.example/help"}},
        {"failure set aside", {scripted(failure(3)), scripted()}, action(4, 2) + action(4, 0), true,
         Quit::DoneOnResult, {"https://campus.example/help"}},
        {"no pages named", {scripted()}, action(4, 0), false, Quit::DoneOnResult, {}},
        {"not on the result page", {scripted()}, action(4, 0), true, Quit::CancelOnWelcome, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        fs::remove(root() / "var/log/workspace.jsonl");
        useOperations(c.operations);
        std::string texts =
            c.urls ? customization({{1, "https://campus.example/welcome"}, {2, "https://campus.example/help"}}) : "";
        launch(document(c.actions, texts, c.quit == Quit::CancelOnWelcome));
        if (c.quit == Quit::CancelOnWelcome) {
            ASSERT_TRUE(settle());
            ASSERT_EQ(controller()->currentPhase(), ZVWizardPhaseWelcome);
        } else {
            ASSERT_TRUE(onResultPage()) << driver().failure();
            EXPECT_EQ(state().cancelButton.title, text(c.quit == Quit::DoneOnResult ? "IDS_DONE" : "IDS_CANCEL"));
        }
        std::size_t reportsBefore = jsonReports().size();
        ASSERT_TRUE(pressCancel()) << driver().failure();
        // The quit ends once the reports and the application's threads still under way have ended.
        EXPECT_TRUE(driver().runUntil([this] { return driver().terminated(); }));
        EXPECT_EQ(openedURLs(), c.opened);
        // Cancel (not Done) sends the user-cancelled report before the window closes.
        std::vector<json> reports = jsonReports();
        bool cancelReport = reports.size() > reportsBefore && reports.back()["deviceEvents"][0]["code"] == 2;
        EXPECT_EQ(cancelReport, c.quit != Quit::DoneOnResult);
    }
}

// Done pressed while the final report still posts: the application ends only once the report has
// been answered.
TEST_F(ZVResultPageTest, QuittingRightAfterDoneLetsTheFinalReportArrive) {
    delayRequest(peers::ReportingService::kJsonEndpoint, 1, 1.0);
    useOperations({scripted()});
    launch(document(action(4, 0)));
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    std::shared_ptr<ZVActionOperation> report = controller()->reportOperation();
    ASSERT_TRUE(report);
    ASSERT_EQ(state().cancelButton.title, text("IDS_DONE"));
    ASSERT_TRUE(driver().run({HeadlessDriver::pressCancel()})) << driver().failure();
    ASSERT_TRUE(driver().runUntil([this] { return driver().terminated(); })) << "the application quits";
    EXPECT_TRUE(report->isFinished()) << "the report was answered before the application ended";
    EXPECT_EQ(report->error(), nullptr);
    EXPECT_EQ(jsonReports().size(), 1u);
}

// A reporting server that never answers holds the quit no longer than a report's request time-out
// (of the clock, here a virtual one).
TEST_F(ZVResultPageTest, AReportThatNeverAnswersHoldsTheQuitOnlyForItsTimeOut) {
    ScopedVirtualClock clock;
    delayRequest(peers::ReportingService::kJsonEndpoint, 1, 600.0);
    useOperations({scripted()});
    launch(document(action(4, 0)));
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    std::shared_ptr<ZVActionOperation> report = controller()->reportOperation();
    ASSERT_TRUE(report);
    ASSERT_TRUE(peers().record().waitForRequests(peers::ReportingService::kJsonEndpoint, 1, std::chrono::seconds(20)));
    const auto pressed = clock.clock().now();
    ASSERT_TRUE(driver().run({HeadlessDriver::pressCancel()})) << driver().failure();
    ASSERT_TRUE(driver().runUntil([this] { return driver().terminated(); })) << "the application quits";
    EXPECT_GE(clock.clock().now() - pressed, ZVReportsWait::reportTimeout()) << "it waited for the report first";
    // The answer never came: quitting gave the report up (cancelled it) once its time was up.
    ASSERT_TRUE(driver().runUntil([&] { return report->isFinished(); }));
    ASSERT_TRUE(report->error());
    EXPECT_EQ(report->error()->code, NSUserCancelledError);
    // The server gives up on the request, which ends the report before the test does.
    peers().stop();
}

TEST_F(ZVResultPageTest, FinalReportContentRules) {
    ZVErrorPtr error = failure(3);
    ZVErrorPtr aside = failure(7);
    struct Case {
        ZVErrorPtr lastError;
        std::optional<int> rule;
        ZVErrorPtr ignored;
        std::optional<long> failedType;
        bool due;
        ZVErrorPtr sent;
        std::optional<long> type;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, nullptr, std::nullopt, true, nullptr, 4},
        {nullptr, 2, aside, 13, true, aside, 13},
        {error, 0, nullptr, 13, true, error, 13},
        {error, 0, aside, 13, true, error, 13},
        {error, 3, nullptr, 13, false, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        auto report = ZVResultPage::finalReport(c.lastError, c.rule, c.ignored, c.failedType, 4);
        ASSERT_EQ(report.has_value(), c.due);
        if (!report) continue;
        EXPECT_EQ(report->error, c.sent);
        EXPECT_EQ(report->actionType, c.type);
    }
}

}  // namespace
