#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Model/ZVConfiguration.h"

class ZVCloudConfig;

// The JSON report documents ("eventReport" and "deviceReport") and the event reports that are
// built and posted on the spot, outside the operation queue, on the calling thread (which waits
// for the reply). The reporting server's reply is logged and otherwise ignored; reporting
// disabled, no reporting settings, no server or no document send nothing and log nothing.
class ZVEventReport {
public:
    // How a sender logs around its post: "Sending report with %@" (debug) with `sender` when
    // set, "Report Content %@" (debug), then "result %@" at the sender's level.
    enum class ReplyLog { Debug, Info, Plain };
    struct Logging {
        std::optional<std::string> sender;
        ReplyLog reply = ReplyLog::Debug;
    };

    // ---- the parts of the documents ----
    // The user identity of the last credentials entry: its "SANName", else "common_name", else
    // "login", the first present and not empty; nothing otherwise.
    static std::optional<std::string> userIdentity();
    // {"organizationId": ..., "deviceConfigId": ...}, each left out when unknown.
    static nlohmann::ordered_json configInfo(const ZVCloudConfig& cloudConfig);
    // The JSON device object (user description from the user default when the flag is set,
    // else from the run-time context) with "domain" when the Mac is bound to one. Throws
    // std::runtime_error when the device object cannot be made.
    static nlohmann::ordered_json deviceObject(bool userDescriptionFromDefaults);
    // "type" "eventReport", "source" "device", "configInfo", "identity" and "ipAddress" as the
    // reporting settings ask, and "device".
    static nlohmann::ordered_json envelope(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults);
    // UTF-8 JSON text of a document.
    static std::string serialized(const nlohmann::ordered_json& document);
    // The document `build` makes, serialized and logged as "JSON: %@" (debug); a failure while
    // building is logged as "Exception:%@" (error) and gives nothing.
    static std::optional<std::string> loggedDocument(const std::function<nlohmann::ordered_json()>& build);

    // An event report: the envelope with "deviceEvents" from `events`, which sets the device
    // configuration's run-time fields it needs and builds the list. Throws on failure.
    using EventsBuilder = std::function<std::optional<nlohmann::ordered_json>(ZVConfiguration&)>;
    static std::string build(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults,
                             const EventsBuilder& events);
    // Posts a built report as the direct senders do (reporting enabled, then the sender's log
    // lines, the report post and the reply's log line).
    static void post(const ZVCloudConfig& cloudConfig, const std::string& document, const Logging& logging);

    // ---- the event reports ----
    // The wizard's (sender "ZVMainWindowController"): the user cancelled (type 23; code 2,
    // errorCode 29), the antivirus check failed (code 2018, type 21, errorCode 12), the time
    // synchronisation failed (code 2701, type 27, errorCode -1).
    static void sendUserCancelled(const ZVCloudConfig& cloudConfig, bool browserSignOnAction);
    static void sendSysCheckAntivirus(const ZVCloudConfig& cloudConfig, bool browserSignOnAction);
    static void sendTimeSync(const ZVCloudConfig& cloudConfig);
    // Configuration success of the Wi-Fi operation used before 10.7 (type 5), and of the 10.7
    // operations (type 25 "Configuration Succeeded LAN" when a wired profile was installed,
    // else type 5).
    static void sendConfigurationSuccess(const ZVCloudConfig& cloudConfig);
    static void sendConfigurationSuccessLion(const ZVCloudConfig& cloudConfig, bool wiredProfileInstalled);
    // The credentials operation's documents (type 23): enrollment succeeded ("Enrollment
    // Succeeded [serial]", errorCode 2300) and pre-authentication succeeded (errorCode 48). It
    // posts them itself. Nothing when building failed (logged as "Exception:%@").
    static std::optional<std::string> enrollmentSuccessDocument(const ZVCloudConfig& cloudConfig, bool browserSignOn,
                                                                const std::optional<std::string>& serialNumber);
    static std::optional<std::string> preAuthSuccessDocument(const ZVCloudConfig& cloudConfig, bool browserSignOn,
                                                             const std::optional<std::string>& serialNumber);

private:
    static void buildAndSend(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults,
                             const EventsBuilder& events, const Logging& logging);
};
