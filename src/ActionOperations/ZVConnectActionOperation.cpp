/*
 * Brings the Mac onto one of the run's networks by switching Wi-Fi off and on and then watching
 * the outcome; no join command is issued here. A pass runs the reset first and the polling second.
 * Polling reads the network name and the IP address, and the checks after it turn them into
 * success or an error. The error goes back to the start method, which finishes the operation with
 * it, while an accepted name goes into the shared actions context. The calls block their thread
 * while they sleep.
 */
#include "ActionOperations/ZVConnectActionOperation.h"
#include "ActionOperations/ZVEnableWlanActionOperation.h"

#include <chrono>

#include "Model/Actions/ZVAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "platform/Clock.h"

namespace {

// When no pass gets an address, sleeping alone takes 3 x (3.5 + 25) = 85.5 seconds; the scripts'
// run time comes on top.
constexpr int kPasses = 3;
constexpr int kPolls = 25;

// The run's valid SSIDs as a list shows itself in the log: each entry's description only.
std::string describe(const std::optional<std::vector<std::shared_ptr<ZVSSID>>>& ssids) {
    if (!ssids) return "(null)";
    std::string text = "(\n";
    for (size_t i = 0; i < ssids->size(); ++i)
        text += ZVStringWithFormat("    %@%@\n", (*ssids)[i], std::string(i + 1 < ssids->size() ? "," : ""));
    return text + ")";
}

}  // namespace

ZVErrorPtr ZVConnectActionOperation::connectionFailedErrorWithMessage(const std::string& message, bool isTLS) {
    // From 10.7 on the message picks the code, so "timed out" must match exactly: it gives 1202,
    // other texts give 1203, and isTLS is ignored.
    long code = ZVUtils::isRunningLionOrGreater() ? (message == "timed out" ? 1202 : 1203) : (isTLS ? 20 : 4);
    return ZVMakeError("add_wlan_lion+", code, {{"message", message}});
}

bool ZVConnectActionOperation::isUnusableAddress(const std::string& address) {
    return address.rfind("169.254.", 0) == 0 || address.rfind("127.", 0) == 0;
}

void ZVConnectActionOperation::operationStart() {
    ZVActionsContext& context = ZVActionsContext::sharedContext();
    // Cleared first because a pass that times out or gets a bad address leaves this value
    // untouched.
    context.setConnectedSSID(std::nullopt);
    ZVNSLog("CONNECT ACTION STARTED.\n\nVALID SSIDS\n%@", describe(context.validSsids()));
    ZVErrorPtr error;
    // A cancelled operation (the application quitting) stops between polls: waiting changes nothing.
    for (int pass = 0; pass < kPasses && !isCancelled(); ++pass) {
        resetConnection();
        // Each pass overwrites error, so a success in pass two clears the failure of pass one.
        if (tryConnectReturnedError(&error)) break;
    }
    // Polls left out by the cancellation are no timed-out connection.
    if (isCancelled()) error = cancellationError();
    ZVNSLog("error is %@", error);
    finishWithError(error);
}

bool ZVConnectActionOperation::tryConnectReturnedError(ZVErrorPtr* errorOut) {
    bool isTLS = false;
    auto config = cloudConfig();
    auto device = config ? config->deviceConfigurations() : nullptr;
    if (device)
        for (const auto& action : device->actions()) {
            // One action of type 5 whose EAP method is "tls", in any letter case, is enough. The
            // flag affects nothing but the error code.
            auto addWlan = std::dynamic_pointer_cast<ZVAddWLANAction>(action);
            if (!addWlan || addWlan->type() != 5 || !addWlan->wlanProfile()) continue;
            const auto& eap = addWlan->wlanProfile()->eap();
            if (eap && eap->method() && ZVExtensions::lowercaseString(*eap->method()) == "tls") isTLS = true;
        }

    std::optional<std::string> interfaceName = ZVUtils::wirelessInterfaceName();
    std::string script = ZVStringWithFormat("networksetup -getairportnetwork %@",
                                            ZVCommandLineScript::quotedArgument(interfaceName.value_or("")));
    // Both outlive the loop: a poll whose output has no ": " keeps the name found by an earlier
    // poll.
    std::optional<std::string> ssid;
    std::optional<std::string> address;
    bool connected = false;
    for (int poll = 0; poll < kPolls && !connected && !isCancelled(); ++poll) {
        ZVCommandLineScript runner(script, nullptr);
        runner.execute();
        std::string output = runner.output().value_or("");
        ZVNSLog("script result %@", output);
        // The name follows the first ": ", so "Current Wi-Fi Network: Lab: East" yields "Lab:
        // East".
        if (auto colon = output.find(": "); colon != std::string::npos) {
            ssid = ZVExtensions::trimmedWhitespace(std::string_view(output).substr(colon + 2));
            ZVNSLog("----connected ssid %@", ssid);
        }
        address = ZVUtils::wirelessInerfaceIpAddress();
        // Any non-empty address ends the polling, even a self-assigned one or one without a
        // network name; the checks below judge both.
        if (address && !address->empty()) {
            ZVNSLog("connected, ip address %@", address);
            connected = true;
        } else {
            platform::Clock::sleep(std::chrono::seconds(1));
        }
    }

    ZVErrorPtr error;
    ZVActionsContext& context = ZVActionsContext::sharedContext();
    auto connect = std::dynamic_pointer_cast<ZVConnectAction>(action());
    // Once connected is true, address holds a non-empty value, which the next branch relies on
    // when it dereferences it.
    if (!connected) {
        error = connectionFailedErrorWithMessage("timed out", isTLS);
    } else if (connect && connect->checkForIP() && isUnusableAddress(*address)) {
        error = connectionFailedErrorWithMessage("bad ip assigned", isTLS);
    } else {
        bool found = false;
        for (const auto& valid : context.validSsids().value_or(std::vector<std::shared_ptr<ZVSSID>>())) {
            std::optional<std::string> name = valid ? valid->name() : std::nullopt;
            ZVNSLog("valid ssid name %@", name);
            // Both names must be present and equal, including case, so a network name that was
            // never read ends as "wrong ssid".
            bool same = name && ssid && *name == *ssid;
            ZVNSLog("%d", same);
            if (same) {
                found = true;
                break;
            }
        }
        if (found) {
            ZVNSLog("success, connected");
            context.setConnectedSSID(ssid);
        } else {
            context.setConnectedSSID(std::nullopt);
            error = connectionFailedErrorWithMessage("wrong ssid", isTLS);
        }
    }
    if (errorOut) *errorOut = error;
    return connected && !error;
}

void ZVConnectActionOperation::resetConnection() {
    const std::string name = ZVUtils::wirelessInterfaceName().value_or("");
    ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(name, false), nullptr).execute();
    // Cancellation is not looked at between the two scripts, so a power-off is still followed by
    // the power-on command.
    platform::Clock::sleep(std::chrono::milliseconds(3500));
    ZVCommandLineScript(ZVEnableWlanActionOperation::airportPowerScriptForThisMac(name, true), nullptr).execute();
}
