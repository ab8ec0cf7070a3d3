#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Utils/ZVError.h"

// What the wizard's result page shows and which reports are due when it is entered; the final
// result report's content; and the organization's page opened when the application quits.
// Toolkit-free: decided from the outcome of the run, the OS version and the profile flags.
class ZVResultPage {
public:
    // The process-wide flags of the Wi-Fi and wired operations at one moment.
    struct ProfileFlags {
        int wlanConfigFlag = 0;      // a Wi-Fi network written before 10.7
        int wlanConfigLionFlag = 0;  // a Wi-Fi profile installed from 10.7
        int LanConfigLionFlag = 0;   // a wired profile installed
        static ProfileFlags current();
    };
    // The classes whose configuration-success report is sent, in sending order.
    enum class ConfigurationSuccessSender { AddWlanActionOperation, AddWlanActionOperationLion };

    // The page for the error that ended the run (null after success). `continueFlag`: the final
    // report was already sent at a failure question, so the page sends none.
    static ZVResultPage make(const ZVErrorPtr& lastError, bool continueFlag, const ProfileFlags& flags);

    const std::string& message() const { return message_; }
    double progress() const { return progress_; }
    bool sendsFinalReport() const { return sendsFinalReport_; }
    const std::vector<ConfigurationSuccessSender>& configurationSuccessReports() const { return configurationSuccess_; }

    // The message for the error (none: the joined text), by code range and OS version. The
    // connector text of codes 201 to 440 may be a document text: only its integer placeholder
    // is filled.
    static std::string messageForError(const ZVErrorPtr& lastError);

    // The final result report: the action type it names and the error it carries (null:
    // success). Nothing is due when the run ended with a failure under a rule other than 0.
    struct FinalReport {
        std::optional<long> actionType;
        ZVErrorPtr error;
    };
    static std::optional<FinalReport> finalReport(const ZVErrorPtr& lastError, std::optional<int> failedActionRule,
                                                  const ZVErrorPtr& ignoredError,
                                                  std::optional<long> lastFailedActionType,
                                                  std::optional<long> lastOperationType);

    // The organization's success page when nothing failed (not even a failure set aside), else
    // its failure page; nullopt when the document names none.
    static std::optional<std::string> resultWebPageURL(const ZVErrorPtr& lastError, const ZVErrorPtr& ignoredError);

private:
    std::string message_;
    double progress_ = 0.0;
    bool sendsFinalReport_ = false;
    std::vector<ConfigurationSuccessSender> configurationSuccess_;
};
