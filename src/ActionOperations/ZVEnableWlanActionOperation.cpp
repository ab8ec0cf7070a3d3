/*
 * Powers Wi-Fi on through networksetup and reports an error when there is no Wi-Fi interface. A
 * shared flag decides the path: while it is non-zero the adapter is checked on the main thread
 * first, otherwise the power command is tried straight away. The script text comes from static
 * helpers, one of which the connect operation uses for its power cycle.
 */
#include "ActionOperations/ZVEnableWlanActionOperation.h"

#include "Controllers/ZVWizardFlags.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Requests/ZVReportPost.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "platform/MainLoop.h"
#include "platform/Network.h"

void ZVEnableWlanActionOperation::operationStart() {
    // Stays false when the check is skipped, so false alone does not prove that the adapter is
    // missing.
    isWirelessAdapterAvailable_ = false;
    if (addWLANwirelessAdapterFlag.load() == 0) {
        executeOperation();
        return;
    }
    // Cleared before the check, so the next operation skips it even when this one ends with error
    // 800.
    addWLANwirelessAdapterFlag = 0;
    auto self = std::static_pointer_cast<ZVEnableWlanActionOperation>(shared_from_this());
    platform::MainLoop::performOnMainAndWait([self] { self->wlanAdapterCheck(); });
}

std::optional<std::string> ZVEnableWlanActionOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONNECTING");
}

void ZVEnableWlanActionOperation::wlanAdapterCheck() {
    isWirelessAdapterAvailable_ = wirelessAdapterNetworkStatus();
    if (isWirelessAdapterAvailable_) {
        executeOperation();
        return;
    }
    finishWithError(ZVMakeError(ZVAdapterErrorDomain, 800, {{"message", "Wireless Adapter Not Available"}}));
}

bool ZVEnableWlanActionOperation::wirelessAdapterNetworkStatus() const {
    std::optional<std::string> name = ZVUtils::wirelessInterfaceName();
    if (!name) return false;
    // An interface can be listed once per address; one entry that passes all four tests is enough.
    for (const auto& entry : platform::Network::interfaceAddresses())
        if (entry.up && entry.running && !entry.loopback && entry.name == *name) return true;
    return false;
}

std::string ZVEnableWlanActionOperation::airportPowerScript(const std::string& interfaceName, bool on) {
    return ZVStringWithFormat("networksetup -setairportpower %@ %s", ZVCommandLineScript::quotedArgument(interfaceName),
                              on ? "on" : "off");
}

std::string ZVEnableWlanActionOperation::airportPowerScriptForThisMac(const std::string& interfaceName, bool on) {
    // To switch off, 10.5 gets "networksetup -setairportpower off"; other systems get the quoted
    // interface name before the state.
    if (ZVUtils::isRunningLeopard()) return ZVStringWithFormat("networksetup -setairportpower %s", on ? "on" : "off");
    return airportPowerScript(interfaceName, on);
}

void ZVEnableWlanActionOperation::executeOperation() {
    // Stays null once an interface name is found, so the operation then succeeds whatever the
    // script does.
    ZVErrorPtr result;
    if (std::optional<std::string> name = ZVUtils::wirelessInterfaceName()) {
        // Its output and errors are not looked at: the power state shows itself in the next steps.
        ZVCommandLineScript(airportPowerScript(*name, true), nullptr).execute();
    } else {
        result = ZVMakeError(ZVActionErrorDomain, ZVUtils::isRunningLionOrGreater() ? 29 : 3,
                             {{"message", "no wireless device availabe"}, {"action", "EnableWlanAction"}});
    }
    // A cancelled operation was finished by its cancellation already.
    if (!isCancelled()) finishWithError(result);
}

double ZVEnableWlanActionOperation::progress() const {
    return ZVConfiguringValue;
}
