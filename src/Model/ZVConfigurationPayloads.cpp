// The JSON result payloads of ZVConfiguration: what the reports say about how the run went.
#include <exception>
#include <set>

#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVConfiguration.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"

namespace {

using Json = nlohmann::ordered_json;

// One event: {"code": c, "action": {"type": t, "errorCode": e, "errorMessage": m}} in a list;
// "type" is left out when there is none.
Json eventList(long code, std::optional<long> type, long errorCode, const std::string& errorMessage) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the report.
    Json action = Json::object();
    if (type) action["type"] = *type;
    action["errorCode"] = errorCode;
    action["errorMessage"] = errorMessage;
    Json event = Json::object();
    event["code"] = code;
    event["action"] = std::move(action);
    // For example, eventList(2, 23, 29, "User Cancelled") gives
    // [{"code":2,"action":{"type":23,"errorCode":29,"errorMessage":"User Cancelled"}}].
    return Json::array({std::move(event)});
}

// Builds a list, turning an unexpected failure into a log line and no list.
template <typename Build>
std::optional<Json> guarded(Build build) {
    // Only exceptions derived from std::exception are turned into an empty result; anything else
    // passes on to the caller.
    try {
        return build();
    } catch (const std::exception& exception) {
        ZVNSLog("Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
}

std::optional<std::string> connectedNetwork() {
    auto ssid = ZVActionsContext::sharedContext().connectedSSID();
    // An empty name counts as no connection, so the success text never quotes an empty network
    // name.
    if (!ssid || ssid->empty()) return std::nullopt;
    return ssid;
}

}  // namespace

long ZVConfiguration::resultCodeForError(const ZVErrorPtr& error, std::optional<long> actionTypeValue, bool* known) {
    // Set first and cleared only after every domain test has failed; callers that do not need the
    // flag may pass null.
    if (known) *known = true;
    // Success leaves `known` true, so a false `known` guarantees a non-null error.
    // generateJSONObjectConfig relies on this when it dereferences the error.
    if (!error) return 0;
    const std::string& domain = error->domain;
    if (domain == "ZVCredentialsOperationErrorDomain") return 2301;
    if (domain == "add_wlan_lion+") return 1201;
    static const std::set<std::string> configurationFailed = {"ZVAddWLANProfileErrorDomain", "ZVSetProxyDomain",
                                                               "ZVAddWlanActionOperationLionErrorDomain",
                                                               "ZVAddLanActionOperationErrorDomain"};
    if (configurationFailed.count(domain)) return 3;
    if (domain == "User Cancelled") return 2;
    if (domain == "ZVInstallSoftwareErrorDomain" || domain == "ZVActionErrorDomain") return 1;
    if (domain == "Enrollment Success" || domain == "Configuration Success") return 0;
    if (domain == "ZVPreAuthFailed") return 2309;
    if (known) *known = false;
    // An absent action type equals no number, so it falls through to 3. With an unlisted domain,
    // type 12 gives 1201, type 23 gives 2301 and type 25 gives 3.
    if (actionTypeValue == 12) return 1201;
    if (actionTypeValue == 23) return 2301;
    return 3;
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectConfig(const RunResult& result) const {
    return guarded([&] {
        bool known = true;
        long code = resultCodeForError(result.error, result.actionTypeValue, &known);
        // For an unlisted domain the error's own code is not sent: errorCode is fixed at 29 and
        // only the text comes from the error.
        if (!known) return eventList(code, result.actionTypeValue, 29, ZVExtensions::systemErrorDescription(*result.error));
        // Read from the shared context at this moment, not from `result`, so the network is not
        // part of the consistent set the caller passed.
        auto network = connectedNetwork();
        // An error takes precedence over a joined network. Without an error, a network named
        // "Office" gives code 0, errorCode 1200 and the text Connection to "Office" succeeded;
        // with no network the last return reports 2300.
        if (!result.error && network)
            return eventList(code, result.actionTypeValue, 1200,
                             ZVStringWithFormat("Connection to \"%@\" succeeded", *network));
        // Here the domain was listed, so the error's own code goes out: domain "ZVSetProxyDomain"
        // with code 5 gives code 3 and errorCode 5.
        if (result.error)
            return eventList(code, result.actionTypeValue, result.error->code,
                             ZVExtensions::systemErrorDescription(*result.error));
        return eventList(code, result.actionTypeValue, 2300, "Enrollment Succeeded");
    });
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectConfigSuccess(const RunResult& result) const {
    return guarded([&] {
        // The error in `result` is not looked at, so the caller must already know that the run
        // succeeded. Only type 23 reports 2300 and a serial number.
        if (result.actionTypeValue == 23)
            // The safe formatter writes "(null)" for an absent serial number.
            return eventList(0, result.actionTypeValue, 2300,
                             ZVStringWithFormat("Enrollment Succeeded [%s]", result.certSerialNum));
        // Type 25 differs from the remaining types only in its text; both forms send code 0 and
        // errorCode 30.
        if (result.actionTypeValue == 25) return eventList(0, result.actionTypeValue, 30, "Configuration Succeeded LAN");
        return eventList(0, result.actionTypeValue, 30, "Configuration Succeeded");
    });
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectPreAuthSuccess(const RunResult& result) const {
    // Only the action type is taken from `result`; an error in it does not change the payload.
    return guarded([&] { return eventList(0, result.actionTypeValue, 48, "PreAuth Succeeded"); });
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectConfigUserCancelled() const {
    // All values are fixed, so type 23 is reported whatever action type the run result holds.
    return guarded([] { return eventList(2, 23, 29, "User Cancelled"); });
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectConfigSysCheckAntivirusFailed() const {
    return guarded([] { return eventList(2018, 21, 12, "No AV detected"); });
}

std::optional<nlohmann::ordered_json> ZVConfiguration::generateJSONObjectConfigNTPSyncFailed() const {
    return guarded([] {
        // The values are constants, including the number in the text; no error object is
        // consulted.
        return eventList(2701, 27, -1, "Time synchronization failed [TVL_ZELVANE_ACTION_TYPE_TIMECHECK] (1460)");
    });
}
