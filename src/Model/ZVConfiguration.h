#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model/ZVLanguageCustomizable.h"
#include "Model/ZVModelObject.h"
#include "Utils/ZVError.h"

class ZVAction;
class ZVReportingDetails;
class ZVXMLElement;

// The "deviceConfiguration" element: what this computer is to be given, and the run-time result
// fields that the reports fill in just before they build their payloads.
class ZVConfiguration : public ZVModelObject, public ZVLanguageCustomizable {
public:
    // The run-time result of a report, passed as one value so that a payload is built from a
    // consistent set even when two threads report at once.
    struct RunResult {
        ZVErrorPtr error;
        std::optional<long> actionTypeValue;
        std::optional<std::string> certSerialNum;
    };

    ZVConfiguration();

    const std::optional<std::string>& configId() const { return configId_; }
    void setConfigId(std::optional<std::string> v) { configId_ = std::move(v); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& profileUUID() const { return profileUUID_; }
    void setProfileUUID(std::optional<std::string> v) { profileUUID_ = std::move(v); }
    const std::optional<std::string>& configDescription() const { return configDescription_; }
    void setConfigDescription(std::optional<std::string> v) { configDescription_ = std::move(v); }
    const std::optional<std::string>& supportEmailAddress() const { return supportEmailAddress_; }
    void setSupportEmailAddress(std::optional<std::string> v) { supportEmailAddress_ = std::move(v); }
    bool requirePrivileges() const { return requirePrivileges_; }
    void setRequirePrivileges(bool v) { requirePrivileges_ = v; }
    bool showWelcomeScreen() const { return showWelcomeScreen_; }
    void setShowWelcomeScreen(bool v) { showWelcomeScreen_ = v; }
    const std::optional<std::string>& helpURL() const { return helpURL_; }
    void setHelpURL(std::optional<std::string> v) { helpURL_ = std::move(v); }
    const std::optional<std::string>& helpCaption() const { return helpCaption_; }
    void setHelpCaption(std::optional<std::string> v) { helpCaption_ = std::move(v); }
    const std::optional<std::string>& mobileconfigDescription() const { return mobileconfigDescription_; }
    void setMobileconfigDescription(std::optional<std::string> v) { mobileconfigDescription_ = std::move(v); }

    // The actions in document order.
    const std::vector<std::shared_ptr<ZVAction>>& actions() const { return actions_; }
    void addAction(std::shared_ptr<ZVAction> action);

    const std::shared_ptr<ZVReportingDetails>& reportingDetails() const { return reportingDetails_; }
    void setReportingDetails(std::shared_ptr<ZVReportingDetails> v) { reportingDetails_ = std::move(v); }

    std::shared_ptr<ZVLanguageCustomization> languageCustomization() const override { return languageCustomization_; }
    void setLanguageCustomization(std::shared_ptr<ZVLanguageCustomization> v) override {
        languageCustomization_ = std::move(v);
    }

    // ---- run-time result fields (guarded by one lock) ----
    ZVErrorPtr error() const;
    void setError(ZVErrorPtr error);
    std::optional<long> actionTypeValue() const;
    void setActionTypeValue(std::optional<long> value);
    // The enrolled certificate's serial number, held as this object's own copy.
    std::optional<std::string> certSerialNum() const;
    void setCertSerialNum(std::optional<std::string> serial);
    // The three fields together, read at one moment.
    RunResult runResult() const;
    void setRunResult(RunResult result);

    // ---- result payloads of the reports ----
    // Each builds a new value from the given run-time result (the forms without an argument use
    // runResult()); none changes the configuration. The JSON builders give a list with one event
    // object, or nothing when building failed unexpectedly (logged).
    //
    // The result of the run: "code" by the error's domain, with the error's code and text.
    std::optional<nlohmann::ordered_json> generateJSONObjectConfig(const RunResult& result) const;
    std::optional<nlohmann::ordered_json> generateJSONObjectConfig() const { return generateJSONObjectConfig(runResult()); }
    std::optional<nlohmann::ordered_json> generateJSONObjectConfigSuccess(const RunResult& result) const;
    std::optional<nlohmann::ordered_json> generateJSONObjectConfigSuccess() const {
        return generateJSONObjectConfigSuccess(runResult());
    }
    std::optional<nlohmann::ordered_json> generateJSONObjectPreAuthSuccess(const RunResult& result) const;
    std::optional<nlohmann::ordered_json> generateJSONObjectPreAuthSuccess() const {
        return generateJSONObjectPreAuthSuccess(runResult());
    }
    std::optional<nlohmann::ordered_json> generateJSONObjectConfigUserCancelled() const;
    std::optional<nlohmann::ordered_json> generateJSONObjectConfigSysCheckAntivirusFailed() const;
    std::optional<nlohmann::ordered_json> generateJSONObjectConfigNTPSyncFailed() const;
    // The "deviceConfiguration" result element of the XML reports.
    std::shared_ptr<ZVXMLElement> generateXML(const RunResult& result) const;
    std::shared_ptr<ZVXMLElement> generateXML() const { return generateXML(runResult()); }

    // The "code" of the final result for an error domain (the table of domains), falling back
    // to the action type for domains outside it; `known` tells which case applied.
    static long resultCodeForError(const ZVErrorPtr& error, std::optional<long> actionTypeValue, bool* known);

private:
    std::optional<std::string> configId_;
    std::optional<std::string> name_;
    std::optional<std::string> profileUUID_;
    std::optional<std::string> configDescription_;
    std::optional<std::string> supportEmailAddress_;
    bool requirePrivileges_ = false;
    bool showWelcomeScreen_ = false;
    std::optional<std::string> helpURL_;
    std::optional<std::string> helpCaption_;
    std::optional<std::string> mobileconfigDescription_;
    std::vector<std::shared_ptr<ZVAction>> actions_;
    std::shared_ptr<ZVReportingDetails> reportingDetails_;
    std::shared_ptr<ZVLanguageCustomization> languageCustomization_;

    mutable std::mutex runResultMutex_;
    RunResult runResult_;
};
