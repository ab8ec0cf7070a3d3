/*
 * Looks for a configured antivirus application by running one lookup script per identifier; any
 * text a script outputs counts as found. operationStart considers only the first system check of
 * the action. It finishes without an error both when there is nothing to verify and when a lookup
 * hits, and with the antivirus error when every lookup misses. The action is held weakly, so a
 * later reader gets null once nothing else keeps it alive.
 */
#include "ActionOperations/ZVSysCheckActionOperation.h"

#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/SysCheck/ZVAntivirus.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVUtils.h"

std::string ZVSysCheckActionOperation::applicationLookupScript(const std::string& identifier) {
    // Quoted twice, from the inside out: first as an AppleScript string, then the whole statement
    // as a shell word. The reverse order would put shell quotes inside the AppleScript.
    std::string statement = "id of application " + ZVCommandLineScript::appleScriptStringLiteral(identifier);
    return ZVStringWithFormat(
        "osascript -e %@ 2>/dev/null || echo \"ERROR: Application with specified name not found: $1\" >&2\n",
        ZVCommandLineScript::quotedArgument(statement));
}

bool ZVSysCheckActionOperation::verifyWhetherConfiguredAntivirusIsAvailableInMacOS(
    const std::shared_ptr<ZVAntivirus>& antivirus) {
    // Stays false for an empty list of names too, which operationStart then treats like a missing
    // application.
    bool available = false;
    if (!antivirus) return available;
    for (const std::string& identifier : antivirus->packageName()) {
        ZVCommandLineScript script(applicationLookupScript(identifier), nullptr);
        script.execute();
        if (script.output() && !script.output()->empty()) available = true;
    }
    return available;
}

void ZVSysCheckActionOperation::operationStart() {
    auto action = std::dynamic_pointer_cast<ZVSysCheckAction>(this->action());
    // Stored before any of the finishes below, so whoever handles the failure can already read it.
    setSysCheckActionGlobal(action);
    std::shared_ptr<ZVSysCheck> sysCheck;
    if (action && action->sysChecks() && !action->sysChecks()->empty()) sysCheck = action->sysChecks()->front();
    if (!sysCheck || !sysCheck->enable() || !sysCheck->check() || !sysCheck->check()->antivirus()) {
        finishWithError(nullptr);
        return;
    }
    if (verifyWhetherConfiguredAntivirusIsAvailableInMacOS(sysCheck->check()->antivirus())) {
        finishWithError(nullptr);
        return;
    }
    const char* message = ZVUtils::isRunningLionOrGreater() ? "Configured Antivirus cannot be found"
                                                            : "configured Antivirus cannot be found";
    finishWithError(ZVMakeError(ZVAntivirusCheckErrorDomain, ZVAntivirusCheckErrorCode, {{"message", message}}));
}

std::optional<std::string> ZVSysCheckActionOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_VERIFYING");
}

std::shared_ptr<ZVSysCheckAction> ZVSysCheckActionOperation::sysCheckActionGlobal() const {
    return sysCheckActionGlobal_.lock();
}

void ZVSysCheckActionOperation::setSysCheckActionGlobal(const std::shared_ptr<ZVSysCheckAction>& action) {
    sysCheckActionGlobal_ = action;
}
