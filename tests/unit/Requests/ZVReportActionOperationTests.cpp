/*
 * Runs the report operations end to end against local peer servers and checks what arrives there,
 * what gets logged and which error each operation ends with. The two makers build an operation
 * from a cloud config, run() gives back its error (null for success), and the report is then read
 * from the peers' record as JSON or XML. The simulated OS version picks the form, so a test that
 * wants XML sets it before the operation runs. Credentials live in a shared context, which is
 * reset around each test.
 */
#include <gtest/gtest.h>

#include "Model/ZVActionsContext.h"
#include "ReportTestSupport.h"
#include "Requests/ZVHTTPClient.h"
#include "Requests/ZVReportActionOperation.h"
#include "Requests/ZVReportFailSuccessOperation.h"
#include "Requests/ZVReportPost.h"
#include "Requests/ZVRequestBuilder.h"
#include "Requests/ZVXMLDocument.h"
#include "Utils/ZVXMLElement.h"
#include "Requests/ZVEventReport.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"

class ZVReportActionOperationTests : public ReportFixture {
protected:
    // The base fixture comes up first, then the shared context is emptied, so a login stored by an
    // earlier test cannot turn up as the identity in this one's reports.
    void SetUp() override {
        ReportFixture::SetUp();
        ZVActionsContext::sharedContext().resetForTesting();
    }
    // Undoes this class's own changes before the base fixture goes down. The timeout cap is
    // static, so without this a cap of 1 or 2 set by one test would still shorten the sends of
    // later ones.
    void TearDown() override {
        ZVHTTPClient::setTimeoutCapForTesting(std::nullopt);
        ZVActionsContext::sharedContext().resetForTesting();
        ReportFixture::TearDown();
    }
    std::shared_ptr<ZVReportActionOperation> reportOperation(std::shared_ptr<ZVCloudConfig> cloudConfig) {
        auto operation = std::make_shared<ZVReportActionOperation>();
        operation->setCloudConfig(std::move(cloudConfig));
        return operation;
    }
    // A null error is a valid argument and stands for a run without a failure. The type is given
    // to the operation itself, apart from any type the configuration holds.
    std::shared_ptr<ZVReportFailSuccessOperation> finalReport(std::shared_ptr<ZVCloudConfig> cloudConfig,
                                                              ZVErrorPtr error, std::optional<long> type) {
        auto operation = std::make_shared<ZVReportFailSuccessOperation>();
        operation->setCloudConfig(std::move(cloudConfig));
        operation->setErrorToSend(std::move(error));
        operation->setActionTypeValue(type);
        return operation;
    }
    // Finds a fragment for the order checks. EXPECT is used because a fatal gtest assertion cannot
    // be used in a function that returns a value; on a miss the failure is recorded with the whole
    // text and npos goes back to the caller.
    static size_t position(const std::string& text, const std::string& what) {
        size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what << " in " << text;
        return at;
    }
};

TEST_F(ZVReportActionOperationTests, FactoryMakesTheReportOperationForType1) {
    auto action = std::make_shared<ZVAction>();
    action->setType(1);
    auto operation = ZVOperationFactory::operationWithAction(action, document());
    ASSERT_NE(std::dynamic_pointer_cast<ZVReportActionOperation>(operation), nullptr);
    // The operation has not been started here, so this progress and the status text below are what
    // it shows from the moment it is made.
    EXPECT_EQ(operation->progress(), ZVConfiguringValue);
    EXPECT_EQ(operation->statusString(), ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING"));
}

TEST_F(ZVReportActionOperationTests, DeviceReportAsJSONFrom10_7) {
    EXPECT_EQ(run(reportOperation(document())), nullptr);

    auto reports = jsonReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(xmlReports().empty());
    const auto& report = reports[0];
    EXPECT_EQ(report["type"], "deviceReport");
    EXPECT_EQ(report["source"], "device");
    // Compares the whole object, so an additional key in configInfo fails the test as surely as a
    // wrong value.
    EXPECT_EQ(report["configInfo"], nlohmann::json({{"organizationId", "org-7f3c"}, {"deviceConfigId", "config-1"}}));
    EXPECT_EQ(report["device"]["clientId"], "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D");
    EXPECT_EQ(report["device"]["applicationFriendlyName"], "Vantrel for Mac OS X (Native)");
    EXPECT_EQ(report["device"]["operatingSystem"], "macOS");
    // These keys must be left out altogether: contains() is also true for a key whose value is
    // null.
    for (const char* absent : {"identity", "ipAddress", "deviceEvents"}) EXPECT_FALSE(report.contains(absent)) << absent;

    EXPECT_EQ(linesWith("Sending report with ZVReportActionOperation").size(), 1u);
    // Major and minor version are logged as separate lines, here 10 and 14.
    EXPECT_EQ(linesWith("Sending report with 10").size(), 1u);
    EXPECT_EQ(linesWith("Sending report with 14").size(), 1u);
    EXPECT_EQ(linesWith("Report Content {").size(), 1u);
    EXPECT_EQ(linesWith("result {\"status\":\"received\"}").size(), 1u);
}

TEST_F(ZVReportActionOperationTests, DeviceReportAsXMLBefore10_7) {
    // One minor version below the 10.7 limit, which switches the same operation to the XML form.
    setOSVersion(10, 6, 8);
    ZVActionsContext::sharedContext().ensureCredentialsForUUID("U1");
    ZVActionsContext::sharedContext().updateCredentialsForUUID("U1", [](ZVCredentialsEntry& entry) {
        // Login and common name differ on purpose, so the checks on the XML can tell which of them
        // was used.
        entry.login = "alice";
        entry.commonName = "Alice Example";
    });
    auto cloudConfig = document();
    settings->setReportUserIdentity(true);
    EXPECT_EQ(run(reportOperation(cloudConfig)), nullptr);

    auto reports = xmlReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(jsonReports().empty());
    const std::string& xml = reports[0];
    // rfind with position 0 can match only at the very start, so this checks that nothing comes
    // before the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<zelvaneRequest xmlns=\"http://schemas.tornvale.net/zelvaneRequest\" type=\"4\" version=\"2.5\">"),
              std::string::npos)
        << xml;
    // The login, never the certificate names, in the XML form; then organization, then device.
    size_t user = position(xml, "<user>");
    EXPECT_NE(xml.find("<identity>alice</identity>"), std::string::npos);
    EXPECT_EQ(xml.find("Alice Example"), std::string::npos);
    size_t organization = position(xml, "<organization>");
    size_t device = position(xml, "<device id=\"564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D\">");
    EXPECT_LT(user, organization);
    EXPECT_LT(organization, device);
    EXPECT_NE(xml.find("\n    <organization>"), std::string::npos) << "tidy output";
    EXPECT_EQ(peers().record().requests()[0].path, "/ZelvaneServlet/Main");
    // The XML route writes this line twice, while the JSON route writes it once.
    EXPECT_EQ(linesWith("Sending report with ZVReportActionOperation").size(), 2u);
    EXPECT_EQ(linesWith("Report content <?xml").size(), 1u);
}

// Covers both ways to have no login: first no credentials entry at all, then an entry whose login
// is empty. In both the user element must be missing rather than present and empty.
TEST_F(ZVReportActionOperationTests, XMLRootLeavesOutAnEmptyOrMissingLogin) {
    auto cloudConfig = document();
    settings->setReportUserIdentity(true);
    EXPECT_EQ(ZVRequestBuilder::createXMLRequestRootElementWithType("4", *cloudConfig)->childNamed("user"), nullptr);
    ZVActionsContext::sharedContext().ensureCredentialsForUUID("U1");
    ZVActionsContext::sharedContext().updateCredentialsForUUID("U1", [](ZVCredentialsEntry& entry) {
        entry.login = "";
        // A filled certificate name beside the empty login would show up as a user element if the
        // builder fell back to it.
        entry.sanName = "alice@example.com";
    });
    EXPECT_EQ(ZVRequestBuilder::createXMLRequestRootElementWithType("4", *cloudConfig)->childNamed("user"), nullptr);
}

// Reporting counts as off both when its details say so and when there are no details at all. Each
// of the two configurations goes through both kinds of operation, so four runs must succeed
// without a request or a log line.
TEST_F(ZVReportActionOperationTests, DisabledOrMissingReportingSendsAndLogsNothing) {
    auto disabled = document(false);
    auto none = document();
    none->deviceConfigurations()->setReportingDetails(nullptr);
    for (const auto& cloudConfig : {disabled, none}) {
        EXPECT_EQ(run(reportOperation(cloudConfig)), nullptr);
        EXPECT_EQ(run(finalReport(cloudConfig, ZVMakeError("X", 1), 5)), nullptr);
    }
    EXPECT_EQ(reportsReceived(), 0u);
    EXPECT_TRUE(linesWith("report with").empty());
    EXPECT_TRUE(linesWith("Content").empty());
    EXPECT_TRUE(linesWith("result").empty());
}

TEST_F(ZVReportActionOperationTests, NoServerIsBadURLAfterBuildingTheDocument) {
    // Minor version 14 takes the JSON route and 6 the XML route; both must end in the same error.
    for (int minor : {14, 6}) {
        setOSVersion(10, minor, 0);
        ZVErrorPtr error = run(reportOperation(document(true, std::nullopt)));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVActionErrorDomain");
        EXPECT_EQ(error->code, 1);
        EXPECT_EQ(error->info("message"), "bad url");
    }
    // The counts cover both rounds, and each form is logged in just one of them. That the content
    // is logged at all shows the document was built before the missing server stopped the send.
    EXPECT_EQ(linesWith("Report Content {").size(), 1u);
    EXPECT_EQ(linesWith("Report content <?xml").size(), 1u);
    EXPECT_EQ(reportsReceived(), 0u);
}

// Any answer that arrives counts as delivered. The 500 and the 400 both leave the operation
// without an error, and their bodies are only logged.
TEST_F(ZVReportActionOperationTests, TheReplyStatusIsNotExamined) {
    answerRequest("report", 1, 500, "text/html", "<html><body>Internal Server Error</body></html>");
    // The body breaks off after the colon, so the operation would fail here if it needed the reply
    // to parse as JSON.
    answerRequest("report", 2, 400, std::nullopt, "{\"error\": ");

    EXPECT_EQ(run(reportOperation(document())), nullptr);
    EXPECT_EQ(linesWith("result <html><body>Internal Server Error</body></html>").size(), 1u);
    EXPECT_EQ(run(finalReport(document(), nullptr, 12)), nullptr);
    EXPECT_EQ(linesWith("result {\"error\": ").size(), 1u);
    EXPECT_EQ(reportsReceived(), 2u);
}

TEST_F(ZVReportActionOperationTests, TransportFailuresAreTheOperationsError) {
    // The cap of 1 is far below the delay of 30 on the first request, so the timeout comes quickly
    // and the test does not sit out the delay.
    ZVHTTPClient::setTimeoutCapForTesting(1);
    delayRequest("report", 1, 30);
    dropRequest("report", 2);

    ZVErrorPtr timedOut = run(reportOperation(document()));
    ASSERT_NE(timedOut, nullptr);
    EXPECT_EQ(timedOut->domain, NSURLErrorDomain);
    EXPECT_EQ(timedOut->code, NSURLErrorTimedOut);
    ZVErrorPtr cut = run(reportOperation(document()));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->code, NSURLErrorNetworkConnectionLost);
    // One line for each of the two failures so far, with no reply body to show. This is checked
    // before the third run adds its own log lines.
    EXPECT_EQ(linesWith("result (null)").size(), 2u);

    // The peers' own certificate is not trusted by a Mac that lacks their root.
    std::filesystem::remove(platform::Paths::resolve(platform::TrustStore::systemRootsPath()));
    ZVErrorPtr untrusted = run(reportOperation(document()));
    ASSERT_NE(untrusted, nullptr);
    EXPECT_EQ(untrusted->code, NSURLErrorServerCertificateUntrusted);
    // Still two: the third attempt fails on the certificate, before any request reaches the peers.
    EXPECT_EQ(peers().record().requestsTo("report").size(), 2u);
}

// A report sent to an https server is never repeated over plain http by a redirect: the send
// fails as a transport failure.
TEST_F(ZVReportActionOperationTests, ARedirectToPlainHttpSendsNoReport) {
    // Both statuses tell a client to repeat the same method and body at the new address, so
    // following one would send the whole report again in plain text.
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        // Faults stay registered until cleared; without this the second round could still be
        // answered with 307.
        peers().faults().clear();
        peers::PeerFault redirect;
        redirect.endpoint = "report";
        redirect.answer.status = status;
        redirect.answer.location = baseURL(peers::PeerServer::kHttp) + peers::ReportingService::kJsonPath;
        peers().faults().addFault(redirect);
        ZVErrorPtr error = run(reportOperation(document()));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, NSURLErrorDomain);
        EXPECT_EQ(error->code, NSURLErrorUnsupportedURL);
    }
    // One https request for each status. The loop below then shows that nothing reached the plain
    // listener on any endpoint.
    EXPECT_EQ(peers().record().requestsTo("report").size(), 2u);
    for (const auto& request : peers().record().requests()) EXPECT_EQ(request.scheme, "https") << request.path;
}

TEST_F(ZVReportActionOperationTests, FinalResultReportAsJSONNamesItsOwnActionType) {
    // The false selects the plain http listener, as the scheme check at the end confirms.
    auto cloudConfig = document(true, "peers", false);
    settings->setReportUserIdentity(true);
    ZVActionsContext::sharedContext().ensureCredentialsForUUID("U1");
    ZVActionsContext::sharedContext().updateCredentialsForUUID("U1", [](ZVCredentialsEntry& entry) {
        entry.login = "alice";
        // With the SAN name empty, the JSON identity comes from the common name even though a
        // login is stored; the XML form uses the login instead.
        entry.sanName = "";
        entry.commonName = "Alice Example";
    });
    // An event report earlier in the run set another type on the configuration.
    ZVEventReport::sendUserCancelled(*cloudConfig, false);
    // Makes sure the configuration really holds another type (23) than the 27 given to the
    // operation below; otherwise the test would prove nothing.
    ASSERT_EQ(cloudConfig->deviceConfigurations()->actionTypeValue(), 23);

    auto error = ZVMakeError("ZVTimeCheckErrorDomain", 801, {{"message", "clock is off"}});
    EXPECT_EQ(run(finalReport(cloudConfig, error, 27)), nullptr);

    auto reports = jsonReports();
    // The cancel event sent above is report 0, so the final result is report 1.
    ASSERT_EQ(reports.size(), 2u);
    const auto& report = reports[1];
    EXPECT_EQ(report["type"], "eventReport");
    EXPECT_EQ(report["identity"], "Alice Example");
    // The type is the operation's own 27, not the configuration's 23. The time check error 801 is
    // reported as errorCode 29, while its message is passed on unchanged.
    EXPECT_EQ(report["deviceEvents"],
              nlohmann::json::parse(R"([{"code":3,"action":{"type":27,"errorCode":29,"errorMessage":"clock is off"}}])"));
    EXPECT_EQ(peers().record().requests()[1].scheme, "http");
    EXPECT_EQ(linesWith("ActionType Value Before is 27").size(), 1u);
}

TEST_F(ZVReportActionOperationTests, FinalResultReportAsXMLBefore10_7) {
    setOSVersion(10, 6, 8);
    auto error = ZVMakeError("ZVActionErrorDomain", 1, {{"message", "bad url"}});
    EXPECT_EQ(run(finalReport(document(), error, 1)), nullptr);
    auto reports = xmlReports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& xml = reports[0];
    EXPECT_NE(xml.find("type=\"7\" version=\"2.5\""), std::string::npos) << xml;
    // The space and "id=" keep this from matching the longer deviceConfiguration tag that is
    // looked up next.
    size_t device = position(xml, "<device id=");
    size_t result = position(xml, "<deviceConfiguration id=\"config-1\">");
    EXPECT_LT(device, result);
    EXPECT_NE(xml.find("<errorCode>1</errorCode>"), std::string::npos);
    // Unlike the device report of type 4, the type 7 document carries no organization element.
    EXPECT_EQ(xml.find("<organization>"), std::string::npos);
}

// A cancel during the send must end the operation with the cancellation error and not with
// whatever the transport reports. The reply is held back for 30 and the cap of 2 limits how long
// the send itself can last.
TEST_F(ZVReportActionOperationTests, CancelledWhileSendingIsFinishedByTheCancellation) {
    delayRequest("report", 1, 30);
    ZVHTTPClient::setTimeoutCapForTesting(2);
    auto operation = reportOperation(document());
    operation->start();
    // Waits until the peers have recorded the request, so that the cancel hits a send under way
    // and not an operation that has yet to send.
    ASSERT_TRUE(peers().record().waitForRequests("report", 1, std::chrono::seconds(10)));
    operation->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return operation->isWorkDone(); }));
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_EQ(operation->error()->code, NSUserCancelledError);
}
