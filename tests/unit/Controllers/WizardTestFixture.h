#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVActionOperationsManager.h"
#include "ActionOperations/ZVAddLanActionOperation.h"
#include "ActionOperations/ZVTimeCheckActionOperation.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Actions/ZVAction.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "PeersFixture.h"
#include "ReportingService.h"
#include "ScriptedOperation.h"
#include "platform/Locale.h"

// The wizard run through the headless driver against the organization's services in-process:
// documents report to the peers (JSON from 10.7, XML before), the operations are made by the
// test, and what the peers received tells which reports the wizard sent.
class WizardTestFixture : public PeersFixture {
public:
    using Maker = std::function<std::shared_ptr<ZVActionOperation>()>;

    static std::string action(int type, int failAction = 0, const std::string& inner = "") {
        return "<action type=\"" + std::to_string(type) + "\"><failAction>" + std::to_string(failAction) +
               "</failAction>" + inner + "</action>";
    }

protected:

    void SetUp() override {
        PeersFixture::SetUp();
        resetProcessWideState();
    }
    void TearDown() override {
        driver_.reset();
        resetProcessWideState();
        PeersFixture::TearDown();
    }
    static void resetProcessWideState() {
        wlanConfigFlag = 0;
        wlanConfigLionFlag = 0;
        LanConfigLionFlag = 0;
        ZVTimeCheckActionOperation::setTimeCheckURLLocal(std::nullopt);
        ZVExtensions::resetErrorMessageTables();
        ZVMainWindowController::setOperationFactoryForTesting(nullptr);
    }

    static std::string text(const char* id) {
        return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
    }

    // Clock synchronisations tried so far in this test (each logs its outcome once).
    int synchronisations() {
        int count = 0;
        for (const auto& line : logLines())
            if (line.find("output result after systemsetup") != std::string::npos ||
                line.find("Error Executing systemsetup command") != std::string::npos)
                ++count;
        return count;
    }

    HeadlessDriver& driver() {
        if (!driver_) driver_ = std::make_unique<HeadlessDriver>();
        return *driver_;
    }
    std::shared_ptr<ZVMainWindowController> controller() { return driver().controller(); }
    const ZVMainWindowState& state() { return driver().state(); }

    // An operation that finishes with `error` (null: success).
    static Maker scripted(ZVErrorPtr error = nullptr) {
        return [error] { return std::make_shared<ScriptedOperation>(ScriptedOperation::Script{error}); };
    }
    // An operation that leaves `effect` behind (on its own thread, as operations change the
    // process-wide state), then finishes with `error`.
    static Maker doing(std::function<void()> effect, ZVErrorPtr error = nullptr) {
        return [effect, error] {
            return std::make_shared<ScriptedOperation>([effect, error](ScriptedOperation& operation) {
                effect();
                operation.finishWithError(error);
            });
        };
    }
    // An operation that succeeds after installing a profile: it sets the operation's process-wide flag.
    static Maker installing(std::atomic<int>& flag) {
        return doing([&flag] { flag = 1; });
    }
    // Each action gets the operation of the next maker in turn (none when they ran out); every
    // operation made is kept in made_.
    void useOperations(std::vector<Maker> makers) {
        ZVMainWindowController::setOperationFactoryForTesting(
            [this, makers = std::move(makers)](const std::shared_ptr<ZVAction>& action,
                                               const std::shared_ptr<ZVCloudConfig>& config)
                -> std::shared_ptr<ZVActionOperation> {
                if (made_.size() >= makers.size()) return nullptr;
                std::shared_ptr<ZVActionOperation> operation = makers[made_.size()]();
                operation->setAction(action);
                operation->setCloudConfig(config);
                made_.push_back(operation);
                return operation;
            });
    }

    // The operation for each action of the document by its position (again on a retry); the
    // operations made are kept in made_, in the order they were made.
    void useOperationsPerAction(std::vector<Maker> makers) {
        ZVMainWindowController::setOperationFactoryForTesting(
            [this, makers = std::move(makers)](const std::shared_ptr<ZVAction>& action,
                                               const std::shared_ptr<ZVCloudConfig>& config)
                -> std::shared_ptr<ZVActionOperation> {
                std::size_t index = positionOf(action, config);
                if (index >= makers.size()) return nullptr;
                std::shared_ptr<ZVActionOperation> operation = makers[index]();
                if (!operation) return nullptr;
                operation->setAction(action);
                operation->setCloudConfig(config);
                made_.push_back(operation);
                return operation;
            });
    }
    static std::size_t positionOf(const std::shared_ptr<ZVAction>& action, const std::shared_ptr<ZVCloudConfig>& config) {
        const auto& actions = config->deviceConfigurations()->actions();
        return static_cast<std::size_t>(std::find(actions.begin(), actions.end(), action) - actions.begin());
    }
    // How many operations were made for the action at this position of the document.
    int madeFor(std::size_t index) {
        int count = 0;
        for (const auto& operation : made_)
            if (positionOf(operation->action(), controller()->cloudConfig()) == index) ++count;
        return count;
    }
    // A string of the document's customizations (text id and text, English).
    static std::string customization(const std::vector<std::pair<int, std::string>>& texts) {
        std::string strings;
        for (const auto& [id, value] : texts)
            strings += "<string><id>" + std::to_string(id) + "</id><text>" + value + "</text></string>";
        return "<customization><resource><locale>en</locale>" + strings + "</resource></customization>";
    }
    // A document that reports to the peers, with these actions (and these further settings of its
    // reporting handlers, such as "<reportUserIdentity>true</reportUserIdentity>").
    std::string document(const std::string& actions, const std::string& customizations = "", bool welcome = false,
                         const std::string& reportingSettings = "") {
        std::string handler = "<enable>true</enable><server>" + serverText() +
                              "</server><service>reports</service><useSSL>true</useSSL>" + reportingSettings;
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zelvaneResponse version=\"1\"><organization>"
               "<name>Acme</name><UID>org-1</UID></organization>" +
               customizations + "<deviceConfiguration id=\"c1\"><name>Campus</name><description>Welcome</description>"
               "<showWelcomeScreen>" + (welcome ? "true" : "false") + "</showWelcomeScreen>" + actions +
               "<reporting><handler type=\"0\">" + handler + "</handler><handler type=\"2\">" + handler +
               "</handler></reporting></deviceConfiguration></zelvaneResponse>";
    }
    void launch(const std::string& bytes) {
        platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{"en-US"});
        driver().placeDocumentBesideBundle(bytes);
        driver().launch();
    }

    // Runs until the wizard settled with nothing queued: every report sent, every callback in.
    bool settle() {
        return driver().runUntil([this] {
            return driver().settled() && controller()->operationsManager()->operationCount() == 0 &&
                   driver().settled();
        });
    }
    bool pressNext() { return driver().run({HeadlessDriver::pressNext()}) && settle(); }
    bool pressCancel() { return driver().run({HeadlessDriver::pressCancel()}) && settle(); }
    bool onResultPage() { return driver().run({HeadlessDriver::waitForResult()}) && settle(); }

    // The JSON reports the peers received since the last forgetReports(), oldest first.
    std::vector<nlohmann::json> jsonReports() {
        std::vector<nlohmann::json> reports;
        auto requests = peers().record().requestsTo(peers::ReportingService::kJsonEndpoint);
        for (std::size_t i = forgottenJson_; i < requests.size(); ++i)
            reports.push_back(nlohmann::json::parse(requests[i].body));
        return reports;
    }
    void forgetReports() {
        forgottenJson_ = peers().record().requestsTo(peers::ReportingService::kJsonEndpoint).size();
        forgottenXml_ = peers().record().requestsTo(peers::ReportingService::kXmlEndpoint).size();
    }
    // Waits until the operations made so far finished and the wizard settled (a question shown).
    bool waitForOperations(std::size_t count) {
        return driver().run({HeadlessDriver::waitUntil("operations finished", [this, count](HeadlessDriver& d) {
                   if (!d.settled() || made_.size() < count) return false;
                   for (const auto& operation : made_)
                       if (!operation->isFinished()) return false;
                   return controller()->operationsManager()->operationCount() == 0;
               })}) &&
               settle();
    }
    // Each JSON report's one event: {"code", "action": {"type", "errorCode", "errorMessage"}}.
    std::vector<nlohmann::json> events() {
        std::vector<nlohmann::json> found;
        for (const auto& report : jsonReports())
            if (report.contains("deviceEvents")) found.push_back(report["deviceEvents"][0]);
        return found;
    }
    // The event codes in order (0 success or configuration success, 2 user cancelled, 2018
    // antivirus, 2701 time, else a final result code).
    std::vector<int> eventCodes() {
        std::vector<int> codes;
        for (const auto& event : events()) codes.push_back(event["code"].get<int>());
        return codes;
    }
    std::vector<std::string> xmlReports() {
        std::vector<std::string> reports;
        auto requests = peers().record().requestsTo(peers::ReportingService::kXmlEndpoint);
        for (std::size_t i = forgottenXml_; i < requests.size(); ++i) reports.push_back(requests[i].body);
        return reports;
    }

    // A fresh run in the same test: a new application, nothing made, no report seen.
    void restart() {
        driver_.reset();
        made_.clear();
        forgetReports();
        resetProcessWideState();
    }

    std::unique_ptr<HeadlessDriver> driver_;
    std::vector<std::shared_ptr<ZVActionOperation>> made_;
    std::size_t forgottenJson_ = 0;
    std::size_t forgottenXml_ = 0;
};
