#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "ReportingService.h"
#include "SignedSampleRunFixture.h"
#include "VirtualClock.h"

namespace fs = std::filesystem;

namespace {

std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

void replaceOnce(std::string& document, const std::string& from, const std::string& to) {
    size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    document.replace(at, from.size(), to);
}

// One report as the organization's reporting service reads it: its kind, the user it names and its
// event (code, action type, error code); the enrolled certificate's serial number aside.
using ReportSummary = std::tuple<std::string, std::string, int, int, int>;

}  // namespace

// Start over runs the wizard again in the same process: each run of the signed sample then sends
// the reports that a first run with the same outcome sends.
class StartOverRunTest : public SignedSampleRunFixture {
protected:
    // The sample as its user walks it again and again on one Mac: the certificate renewed (not
    // reused) and the software installed anew, so every run takes the same steps.
    std::string repeatableSample() {
        std::string document = sampleDocument();
        replaceOnce(document, "<allowExistingCertificateReuse>true", "<allowExistingCertificateReuse>false");
        replaceOnce(document, "<dontInstallIfInstalled>true", "<dontInstallIfInstalled>false");
        return document;
    }

    // The reports received since the last call, in a fixed order.
    std::vector<ReportSummary> newReports() {
        auto requests = peers().record().requestsTo(peers::ReportingService::kJsonEndpoint);
        std::vector<ReportSummary> reports;
        for (size_t i = seen_; i < requests.size(); ++i) {
            auto report = nlohmann::json::parse(requests[i].body);
            int code = -1, type = -1, errorCode = -1;
            if (report.contains("deviceEvents")) {
                const auto& event = report["deviceEvents"][0];
                code = event["code"];
                type = event["action"]["type"];
                errorCode = event["action"]["errorCode"];
            }
            reports.emplace_back(report["type"], report.value("identity", ""), code, type, errorCode);
        }
        seen_ = requests.size();
        // The final report is sent from the operation queue while the result page posts the
        // configuration successes: their order is not the run's.
        std::sort(reports.begin(), reports.end());
        return reports;
    }

    // The sample's walk, up to its result page with every report sent; the software's installation
    // fails when its disk image is gone, and the user goes on at the question.
    static std::vector<HeadlessDriver::Step> walk(bool softwareFails = false) {
        std::vector<HeadlessDriver::Step> steps = sampleWalk();
        if (softwareFails) {
            EXPECT_EQ(steps[5].what, "the question after the installation");
            steps[5] = HeadlessDriver::waitUntil("the question after the failed installation", [](HeadlessDriver& d) {
                return d.settled() && d.state().cancelButton.title == text("IDS_CONTINUE") &&
                       d.state().nextButton.title == text("IDS_RETRY");
            });
            steps[6] = HeadlessDriver::pressCancel();
        }
        return steps;
    }

    void startOver(HeadlessDriver& driver) {
        driver.delegate().startFromBeginning();
        ASSERT_EQ(driver.controller()->currentPhase(), ZVWizardPhaseWelcome);
    }

    size_t seen_ = 0;
};

TEST_F(StartOverRunTest, TwoSuccessfulRunsSendTheSameReports) {
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver, repeatableSample()));
    ASSERT_TRUE(driver.run(walk(), SignedDocuments::kRunLimit)) << driver.failure();
    ASSERT_EQ(driver.controller()->lastError(), nullptr);
    const std::vector<ReportSummary> first = newReports();
    const std::string user = std::get<1>(first.at(1));
    EXPECT_EQ(first, (std::vector<ReportSummary>{{"deviceReport", "", -1, -1, -1},
                                                 {"eventReport", user, 0, 12, 1200},
                                                 {"eventReport", user, 0, 23, 2300},
                                                 {"eventReport", user, 0, 25, 30},
                                                 {"eventReport", user, 0, 25, 30}}));

    startOver(driver);
    ASSERT_TRUE(driver.run(walk(), SignedDocuments::kRunLimit)) << driver.failure();
    ASSERT_EQ(driver.controller()->lastError(), nullptr);
    EXPECT_EQ(newReports(), first);
}

// A run that ends with the connect error reports it at its result page, as the first run of a
// process does, also after a run whose failure was reported at its question.
TEST_F(StartOverRunTest, ARunEndingWithTheConnectErrorSendsItsFinalReport) {
    ScopedVirtualClock clock;  // the connect action's waits and retries
    HeadlessDriver driver;
    ASSERT_TRUE(launchSignedSample(driver, repeatableSample()));
    // The sample's network is out of range, and the software's disk image is missing at first.
    editMachine([](nlohmann::json& m) {
        nlohmann::json kept = nlohmann::json::array();
        for (const auto& network : m["wifi"]["networks"])
            if (network.value("ssid", "") != kSampleSSID) kept.push_back(network);
        m["wifi"]["networks"] = kept;
    });
    const fs::path image = driver.externalResourcesPath() / "software" / "Tornvale Connect.dmg";
    fs::rename(image, image.string() + ".away");

    // The installation fails and the user goes on: that failure is reported at the question, and
    // the result page (the connect error) reports nothing more.
    ASSERT_TRUE(driver.run(walk(true), SignedDocuments::kRunLimit)) << driver.failure();
    ASSERT_NE(driver.controller()->lastError(), nullptr);
    std::vector<ReportSummary> reports = newReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::get<3>(reports.back()), 11) << "the installation's failure";
    for (const auto& report : reports) EXPECT_NE(std::get<3>(report), 12);

    // The next run installs the software and ends with the connect error: a first run's reports.
    fs::rename(image.string() + ".away", image);
    startOver(driver);
    ASSERT_TRUE(driver.run(walk(), SignedDocuments::kRunLimit)) << driver.failure();
    ASSERT_NE(driver.controller()->lastError(), nullptr);
    reports = newReports();
    auto final = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return std::get<3>(r) == 12; });
    ASSERT_NE(final, reports.end()) << "the final report names the connect action";
    const auto [kind, user, code, type, errorCode] = *final;
    EXPECT_NE(code, 0) << "and its failure";
    std::vector<ReportSummary> expected{{"deviceReport", "", -1, -1, -1},
                                        {"eventReport", user, code, 12, errorCode},
                                        {"eventReport", user, 0, 23, 2300},
                                        {"eventReport", user, 0, 25, 30},
                                        {"eventReport", user, 0, 25, 30}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reports, expected);
}
