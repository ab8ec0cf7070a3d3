#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

namespace {

// A connect action on 10.9 whose configured network is out of range, so it tries its fall-back
// networks (three, in two lists), which all join but never get an address.
const char* kFallBacksWithoutAddressDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<zelvaneResponse version=\"1.0\"><organization><name>Tornvale Demo University</name></organization>"
    "<deviceConfiguration id=\"join\"><name>Campus</name><showWelcomeScreen>true</showWelcomeScreen>"
    "<description>Welcome</description>"
    "<reporting><handler type=\"2\"><enable>false</enable></handler></reporting>"
    "<action type=\"5\"><failAction>2</failAction><WLANProfile type=\"1\"><name>Campus WiFi</name>"
    "<SSID><name>Campus Secure</name></SSID><EAP><eapMethod>peap</eapMethod></EAP></WLANProfile></action>"
    "<action type=\"12\"><checkForIP>true</checkForIP>"
    "<remediationAction type=\"1\"><SSID>Lobby 1</SSID><SSID>Lobby 2</SSID></remediationAction>"
    "<remediationAction type=\"1\"><SSID>Lobby 3</SSID></remediationAction></action>"
    "</deviceConfiguration></zelvaneResponse>";

// How the user stops the run: each of these cancels the running operation.
struct Interruption {
    const char* name;
    std::function<void(HeadlessDriver&)> interrupt;
    // The cancelled join's own work has ended.
    std::function<bool(HeadlessDriver&)> ended;
};

bool queueEmpty(HeadlessDriver& driver) {
    return driver.settled() && driver.controller()->operationsManager()->operationCount() == 0;
}

const Interruption kInterruptions[] = {
    {"StartFromBeginning", [](HeadlessDriver& d) { d.delegate().startFromBeginning(); }, queueEmpty},
    {"FlushOldCredentials", [](HeadlessDriver& d) { d.delegate().flushOldCredentials(); }, queueEmpty},
    // Without reports on their way, the quit cancels the operations before the close returns.
    {"CloseWindow", [](HeadlessDriver& d) { d.controller()->windowShouldClose(); },
     [](HeadlessDriver& d) { return d.terminated(); }},
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
    *out << interruption.name;
}

class CancelledJoinRunTest : public StartOverRunTest, public ::testing::WithParamInterface<Interruption> {
protected:
    std::vector<std::string> associations() const {
        std::vector<std::string> ssids;
        for (const auto& call : toolCalls())
            if (call["tool"] == "CoreWLAN" && call["argv"][1] == "associate") ssids.push_back(call["argv"][2]);
        return ssids;
    }
    size_t reachabilityProbes() const {
        size_t probes = 0;
        for (const auto& call : toolCalls()) probes += call["tool"] == "CoreWLAN" && call["argv"][1] == "reachability";
        return probes;
    }
};

// The user stops the run while the first fall-back network waits for its address: the cancelled
// join joins no other network and probes nothing more (a new run may join on its own).
TEST_P(CancelledJoinRunTest, TheCancelledJoinJoinsNothingMore) {
    setOSVersion(10, 9, 5);
    answerAdminPrompt(kAdminPassword);
    editMachine([](nlohmann::json& m) {
        m["wifi"]["networks"] = nlohmann::json::array();
        for (const char* ssid : {"Lobby 1", "Lobby 2", "Lobby 3"})
            m["wifi"]["networks"].push_back({{"ssid", ssid},
                                             {"bssid", std::string("02:00:5e:00:01:0") + ssid[6]},
                                             {"security", "open"},
                                             {"dhcp", {{"after", 2}}}});
    });
    // The connect's first sleep after joining a network is in its address wait: there the
    // operation's thread is held until the user has stopped the run.
    struct Gate {
        std::atomic<bool> held{false}, released{false};
    };
    auto gate = std::make_shared<Gate>();
    ScopedVirtualClock clock;
    clock.clock().setSleepHook([this, gate] {
        if (gate->held || associations().size() != 1) return;
        gate->held = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!gate->released && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    HeadlessDriver driver;
    ASSERT_TRUE(documents().launch(driver, kFallBacksWithoutAddressDocument));
    ASSERT_TRUE(driver.run({HeadlessDriver::pressNext()})) << driver.failure();
    const bool waiting = driver.runUntil([&] { return gate->held.load(); }, SignedDocuments::kRunLimit);
    if (waiting) GetParam().interrupt(driver);
    gate->released = true;
    ASSERT_TRUE(waiting) << "the first fall-back network was not joined";
    ASSERT_TRUE(driver.runUntil([&] { return GetParam().ended(driver); }, std::chrono::minutes(2)));
    clock.clock().setSleepHook(nullptr);

    EXPECT_EQ(associations(), std::vector<std::string>{"Lobby 1"});
    EXPECT_EQ(reachabilityProbes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, CancelledJoinRunTest, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

}  // namespace
