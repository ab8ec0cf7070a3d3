#include <gtest/gtest.h>

#include <fstream>

#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "SignedSampleRunFixture.h"
#include "ReportingService.h"

namespace fs = std::filesystem;

// The signed sample document, whose report action reaches the organization's reporting server.
class ReportRunTest : public SignedSampleRunFixture {};

TEST_F(ReportRunTest, ReportActionSendsTheDeviceReportToThePeers) {
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver));

    // Welcome, then the sample's credentials prompt answered with the demo login (a hang guard only:
    // joining the network waits for its lease in real time).
    ASSERT_TRUE(driver.run(sampleWalk(), std::chrono::minutes(3)))
        << driver.failure();

    // The report action's device report first, then the enrollment's success event; the result
    // page then sends the final report and the configuration successes of the Wi-Fi and the wired
    // profiles.
    EXPECT_TRUE(peers().record().waitForRequests(peers::ReportingService::kJsonEndpoint, 5, std::chrono::seconds(20)));
    auto received = peers().record().requestsTo(peers::ReportingService::kJsonEndpoint);
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(nlohmann::json::parse(received[1].body)["type"], "eventReport");
    EXPECT_EQ(received[0].scheme, "https");
    EXPECT_EQ(received[0].method, "POST");
    auto report = nlohmann::json::parse(received[0].body);
    EXPECT_EQ(report["type"], "deviceReport");
    EXPECT_EQ(report["configInfo"]["organizationId"], "7f3c2a10-5b1e-4d2a-9c4e-2f6b8d1a0e55");
    EXPECT_EQ(report["configInfo"]["deviceConfigId"], "demo-macos-1");
    EXPECT_EQ(report["device"]["clientId"], "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D");

    // The peers' file record holds the same report for a person to read.
    std::ifstream record(peersFolder() / "requests.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(record, line));
    auto recorded = nlohmann::json::parse(line);
    EXPECT_EQ(recorded["path"], "/reports");
    EXPECT_EQ(nlohmann::json::parse(recorded["body"].get<std::string>()), report);
    EXPECT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(driver.controller()->ignoredError(), nullptr);
    EXPECT_EQ(joinedSSID(), std::optional<std::string>(kSampleSSID));
}
