/*
 * Turns the outcome of a run into what the result page shows and which reports are due. Nothing
 * here draws or sends: make and finalReport return plain values for the caller to act on.
 * ProfileFlags::current takes a snapshot of the global flags, and make works only from the copy it
 * is given.
 */
#include "Controllers/ZVResultPage.h"

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVAddLanActionOperation.h"
#include "Controllers/ZVFailureQuestion.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Localization/ZVTextFormat.h"
#include "Utils/ZVUtils.h"

ZVResultPage::ProfileFlags ZVResultPage::ProfileFlags::current() {
    return {::wlanConfigFlag.load(), ::wlanConfigLionFlag.load(), ::LanConfigLionFlag.load()};
}

std::string ZVResultPage::messageForError(const ZVErrorPtr& lastError) {
    // Null counts as code 0, which lies outside 201 to 440, so the branch below can dereference
    // lastError without a test.
    long code = lastError ? lastError->code : 0;
    if (code >= 201 && code <= 440) {
        // The entry for 310 carries a document text: it is never used as a format.
        return ZVTextFormat::fillingIntegerPlaceholder(ZVExtensions::userErrorDescriptionConnector(*lastError), code);
    }
    // Before 10.7 an error takes its text from the XML variant: 10.6 ends here, while 10.7 and
    // 11.0 fall through. Success gives the same text on both paths.
    if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() <= 6)
        return lastError ? ZVExtensions::userErrorDescriptionXML(*lastError)
                         : ZVLanguageResourceManager::shownText("IDS_JOINED");
    return lastError ? ZVExtensions::userErrorDescription(*lastError)
                     : ZVLanguageResourceManager::shownText("IDS_JOINED");
}

ZVResultPage ZVResultPage::make(const ZVErrorPtr& lastError, bool continueFlag, const ProfileFlags& flags) {
    ZVResultPage page;
    page.message_ = messageForError(lastError);
    page.progress_ = lastError ? ZVAuthenticatingValue : ZVFinishedValue;
    // Leaves before any report is chosen, so the page keeps its message and progress but has no
    // final report and an empty sender list.
    if (continueFlag) return page;

    // A run that installed a wired profile and no Wi-Fi profile sends no final report.
    bool wiredOnly = flags.wlanConfigFlag == 0 && flags.wlanConfigLionFlag == 0 && flags.LanConfigLionFlag == 1;
    page.sendsFinalReport_ = !wiredOnly;
    if (ZVUtils::isRunningLionOrGreater()) {
        // At most one Wi-Fi sender is queued, and the Lion flag wins when both are 1. The wired
        // test below is separate: flags 1, 0, 1 queue AddWlanActionOperation and then
        // AddWlanActionOperationLion.
        if (flags.wlanConfigLionFlag == 1)
            page.configurationSuccess_.push_back(ConfigurationSuccessSender::AddWlanActionOperationLion);
        else if (flags.wlanConfigFlag == 1)
            page.configurationSuccess_.push_back(ConfigurationSuccessSender::AddWlanActionOperation);
        if (flags.LanConfigLionFlag == 1)
            page.configurationSuccess_.push_back(ConfigurationSuccessSender::AddWlanActionOperationLion);
    }
    return page;
}

std::optional<ZVResultPage::FinalReport> ZVResultPage::finalReport(const ZVErrorPtr& lastError,
                                                                   std::optional<int> failedActionRule,
                                                                   const ZVErrorPtr& ignoredError,
                                                                   std::optional<long> lastFailedActionType,
                                                                   std::optional<long> lastOperationType) {
    FinalReport report;
    report.actionType = lastFailedActionType ? lastFailedActionType : lastOperationType;
    if (lastError) {
        // A missing rule counts as stop, so the report is due; with rule 2 and an error there is
        // none.
        if (failedActionRule.value_or(ZVFailActionStop) != ZVFailActionStop) return std::nullopt;
        report.error = lastError;
    } else {
        // With no final error, a failure that was set aside is still reported; null here means
        // success.
        report.error = ignoredError;
    }
    return report;
}

std::optional<std::string> ZVResultPage::resultWebPageURL(const ZVErrorPtr& lastError, const ZVErrorPtr& ignoredError) {
    bool success = !lastError && !ignoredError;
    std::string url =
        ZVLanguageResourceManager::shownText(success ? "IDS_URL_CONNECT_SUCCESS" : "IDS_URL_CONNECT_FAILED");
    if (url.empty()) return std::nullopt;
    return url;
}
