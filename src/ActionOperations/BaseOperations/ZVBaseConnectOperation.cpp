/*
 * Supplies the fixed text and progress value for a connect in progress, and builds the Cocoa
 * user-cancelled error that a cancelled one ends with.
 */
#include "ActionOperations/BaseOperations/ZVBaseConnectOperation.h"

#include "Model/Localization/ZVLanguageResourceManager.h"

std::optional<std::string> ZVBaseConnectOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_ASSOCIATING");
}

double ZVBaseConnectOperation::progress() const {
    return ZVAuthenticatingValue;
}

ZVErrorPtr ZVBaseConnectOperation::cancellationError() {
    return ZVMakeError(NSCocoaErrorDomain, NSUserCancelledError);
}
