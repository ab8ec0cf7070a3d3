/*
 * Decides from a finished operation's class, error and fail rule whether the run stops, goes on or
 * asks the user, and fills in the texts for the question. The order of the branches matters: a
 * stopping failure comes first, then success, then a failed system check, and only then the other
 * failures under the ask rule. Fields a branch does not set keep their defaults, which tell the
 * wizard to leave that part of its window alone.
 */
#include "Controllers/ZVFailureQuestion.h"

#include <algorithm>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVRemediationActionSysCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"

namespace {

// Treats an empty text like a missing one, so an empty remediation message still gives way to a
// fall-back.
bool nonEmpty(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// The error's continue text, else the text of the fall-back id.
std::string continueTextOr(const ZVError& error, const char* fallbackID) {
    std::optional<std::string> continueText = ZVExtensions::continueUserErrorDescription(error);
    return continueText ? *continueText : ZVLanguageResourceManager::shownText(fallbackID);
}

}  // namespace

// An action with rule 0 or 2 that fails with code 801 yields 1, which keeps forFinishedOperation
// from stopping or passing over it.
int ZVFailureQuestion::effectiveFailRule(const ZVActionOperation& operation) {
    std::shared_ptr<ZVAction> action = operation.action();
    int rule = action ? action->failAction() : ZVFailActionStop;
    ZVErrorPtr error = operation.error();
    // No Wi-Fi adapter, an unsynchronised clock and a missing antivirus always ask, whatever
    // the document says: each has a question of its own.
    if (error && (error->code == 800 || error->code == 801 || error->code == 802)) rule = ZVFailActionAsk;
    return rule;
}

// The operation must not be null, as it is dereferenced at once.
ZVFailureQuestion ZVFailureQuestion::forFinishedOperation(const std::shared_ptr<ZVActionOperation>& operation) {
    ZVFailureQuestion q;
    q.rule_ = effectiveFailRule(*operation);
    ZVErrorPtr error = operation->error();

    // Rule 0 ends the run only together with an error; a successful operation under rule 0 goes on
    // below.
    if (q.rule_ == ZVFailActionStop && error) {
        q.kind_ = Kind::Stop;
        return q;
    }

    if (!error) {
        auto install = std::dynamic_pointer_cast<ZVInstallSoftwareActionOperation>(operation);
        // Success of anything but a software installation needs no question, so the kind stays
        // None.
        if (!install) return q;
        q.keepsOperation_ = true;
        q.message_ = ZVLanguageResourceManager::shownText("IDS_SELECT_CONTINUE");
        // Software already present gets a message but no prompt, and the button titles stay as
        // they are.
        if (install->isSoftwareAvailable()) {
            q.kind_ = Kind::SoftwareAvailable;
            return q;
        }
        q.kind_ = Kind::SoftwareInstalled;
        q.nextTitle_ = ZVLanguageResourceManager::shownText("IDS_CONTINUE");
        q.showsNext_ = true;
        q.isPrompting_ = true;
        return q;
    }

    // Tested before the ask rule, so a failed system check under rule 2 still gets its message.
    if (auto sysCheck = std::dynamic_pointer_cast<ZVSysCheckActionOperation>(operation)) {
        q.keepsOperation_ = true;
        std::shared_ptr<ZVCheck> check;
        // Only the first check counts. If it is missing, the check stays null and the question
        // ends up as the one without skipping.
        if (auto action = sysCheck->sysCheckActionGlobal(); action && action->sysChecks() && !action->sysChecks()->empty())
            if (const auto& first = action->sysChecks()->front()) check = first->check();
        std::shared_ptr<ZVRemediationActionSysCheck> remediation = check ? check->remediationAction() : nullptr;
        if (remediation) {
            const auto& types = remediation->type();
            q.sendsAntivirusReport_ = std::find(types.begin(), types.end(), 1) != types.end();
            if (nonEmpty(remediation->message())) q.message_ = *remediation->message();
            if (nonEmpty(remediation->url())) q.link_ = *remediation->url();
        }
        // The remediation's message wins, then the error's continue text, then the built-in one.
        if (!q.message_) q.message_ = continueTextOr(*error, "IDS_ANTIVIRUS_CHECK");
        if (check && check->allowSkipping()) {
            q.kind_ = Kind::SystemCheck;
            q.isPrompting_ = true;
            // The titles are crossed over on purpose: the Next button reads Cancel and the Cancel
            // button reads Continue, so a press must be judged by title.
            q.nextTitle_ = ZVLanguageResourceManager::shownText("IDS_CANCEL");
            q.showsNext_ = true;
            q.cancelTitle_ = ZVLanguageResourceManager::shownText("IDS_CONTINUE");
        } else {
            // Next stays hidden: Cancel is the only answer.
            q.kind_ = Kind::SystemCheckNoSkip;
        }
        return q;
    }

    if (q.rule_ != ZVFailActionAsk) return q;  // set aside (rule 2) or kept for the result page

    q.isPrompting_ = true;
    q.showsNext_ = true;
    // Code 802 has no branch here; from an operation that is not a system check it gets the
    // generic question.
    if (error->code == 800) {
        q.kind_ = Kind::WirelessAdapter;
        q.message_ = continueTextOr(*error, "IDS_WIRELESS_ADAPTER");
        q.nextTitle_ = ZVLanguageResourceManager::shownText("IDS_CANCEL");
        q.cancelTitle_ = ZVLanguageResourceManager::shownText("IDS_CONTINUE");
    } else if (error->code == 801) {
        q.kind_ = Kind::TimeCheck;
        q.message_ = continueTextOr(*error, "IDS_TIME_CHECK");
        q.nextTitle_ = ZVLanguageResourceManager::shownText("IDS_NEXT");
        q.cancelTitle_ = ZVLanguageResourceManager::shownText("IDS_SKIP");
    } else {
        // This kind also makes sendsFinalReport true, so choosing it affects reporting as well as
        // the texts.
        q.kind_ = Kind::Generic;
        q.message_ = continueTextOr(*error, "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE");
        q.nextTitle_ = ZVLanguageResourceManager::shownText("IDS_RETRY");
        q.cancelTitle_ = ZVLanguageResourceManager::shownText("IDS_CONTINUE");
    }
    return q;
}
