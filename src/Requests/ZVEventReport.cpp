/*
 * Builds JSON event reports about this device and either posts them on the spot or hands the text
 * back to the caller. A sender picks a builder made by withType or withTypeFixed; build makes the
 * envelope first, then runs the builder on the device configuration and adds its list as
 * "deviceEvents". Builders change that shared configuration, which the caller's document holds,
 * rather than a copy. Failures inside travel as exceptions and stop at the outer functions, which
 * log them, so a report that cannot be built is dropped without disturbing the caller.
 */
#include "Requests/ZVEventReport.h"

#include <exception>
#include <stdexcept>

#include "Model/Device/ZVDevice.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"
#include "Model/ZVReportingDetails.h"
#include "Requests/ZVReportPost.h"
#include "Utils/ZVDomainUtils.h"
#include "Utils/ZVUtils.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kWizardSender[] = "ZVMainWindowController";

// Null both without a device configuration and when that configuration has no reporting details,
// so callers test the result before use.
std::shared_ptr<ZVReportingDetails> settingsOf(const ZVCloudConfig& cloudConfig) {
    const auto& configuration = cloudConfig.deviceConfigurations();
    return configuration ? configuration->reportingDetails() : nullptr;
}

// An empty string counts as missing, so it neither ends a fallback chain nor becomes a JSON value.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Sets the action type value and builds the list from the same run-time result.
ZVEventReport::EventsBuilder withType(long type,
                                      std::optional<Json> (ZVConfiguration::*list)(const ZVConfiguration::RunResult&) const,
                                      std::optional<std::optional<std::string>> serial = std::nullopt) {
    // Captures by value because the builder runs later, inside build, after withType has returned.
    // The outer optional of serial says whether to touch the serial at all; an engaged outer with
    // an empty inner overwrites the configuration's serial with nothing.
    return [=](ZVConfiguration& configuration) {
        configuration.setActionTypeValue(type);
        if (serial) configuration.setCertSerialNum(*serial);
        // A local copy of the run result. Type and serial are written into it as well, so the list
        // gets exactly the values set above.
        ZVConfiguration::RunResult result = configuration.runResult();
        result.actionTypeValue = type;
        if (serial) result.certSerialNum = *serial;
        return (configuration.*list)(result);
    };
}

// For generators that take no run result: the type reaches the configuration only, before the list
// is made.
ZVEventReport::EventsBuilder withTypeFixed(long type, std::optional<Json> (ZVConfiguration::*list)() const) {
    return [=](ZVConfiguration& configuration) {
        configuration.setActionTypeValue(type);
        return (configuration.*list)();
    };
}

// Turns any standard exception from build into a logged error and an empty result. A missing
// device configuration is logged here too, whereas buildAndSend returns silently for it.
std::optional<std::string> buildGuarded(const ZVCloudConfig& cloudConfig, bool flag,
                                        const ZVEventReport::EventsBuilder& events) {
    try {
        return ZVEventReport::build(cloudConfig, flag, events);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
}

}  // namespace

// Empty fields are skipped: with sanName "" and commonName "host-7" the result is "host-7", and
// login is not looked at.
std::optional<std::string> ZVEventReport::userIdentity() {
    std::optional<ZVCredentialsEntry> entry = ZVActionsContext::sharedContext().lastCredentialsEntry();
    if (!entry) return std::nullopt;
    if (present(entry->sanName)) return entry->sanName;
    if (present(entry->commonName)) return entry->commonName;
    if (present(entry->login)) return entry->login;
    return std::nullopt;
}

// Starts as an object, so with neither id known the result is {} and not null.
Json ZVEventReport::configInfo(const ZVCloudConfig& cloudConfig) {
    Json info = Json::object();
    if (const auto& organization = cloudConfig.organization(); organization && organization->uid())
        info["organizationId"] = *organization->uid();
    if (const auto& configuration = cloudConfig.deviceConfigurations(); configuration && configuration->configId())
        info["deviceConfigId"] = *configuration->configId();
    return info;
}

// A missing device object throws, which gives up the whole report, while a missing or empty domain
// only leaves its key out.
Json ZVEventReport::deviceObject(bool userDescriptionFromDefaults) {
    std::optional<Json> device = ZVDevice::currentDeviceJSON()->generateJSONObject(userDescriptionFromDefaults);
    if (!device) throw std::runtime_error("the device object could not be made");
    if (std::optional<std::string> domain = ZVDomainUtils::connectedDomain(); present(domain)) (*device)["domain"] = *domain;
    return *device;
}

// The ordered JSON type keeps keys in insertion order, so the order of these assignments is the
// order in the sent text. Identity and address are looked up only when the settings ask for them,
// and a lookup that finds nothing leaves the key out.
Json ZVEventReport::envelope(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults) {
    std::shared_ptr<ZVReportingDetails> settings = settingsOf(cloudConfig);
    Json document = Json::object();
    document["type"] = "eventReport";
    document["source"] = "device";
    document["configInfo"] = configInfo(cloudConfig);
    if (settings && settings->reportUserIdentity())
        if (std::optional<std::string> identity = userIdentity()) document["identity"] = *identity;
    if (settings && settings->reportIP())
        if (std::optional<std::string> address = ZVUtils::wirelessInerfaceIpAddress()) document["ipAddress"] = *address;
    document["device"] = deviceObject(userDescriptionFromDefaults);
    return document;
}

std::string ZVEventReport::serialized(const Json& document) {
    // Text that is not UTF-8 is replaced rather than losing the whole report.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Serializing happens inside the try as well, so an exception from either step gives an empty
// result.
std::optional<std::string> ZVEventReport::loggedDocument(const std::function<Json()>& build) {
    try {
        std::string bytes = serialized(build());
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "JSON: %@", bytes);
        return bytes;
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
}

std::string ZVEventReport::build(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults,
                                 const EventsBuilder& events) {
    const auto& configuration = cloudConfig.deviceConfigurations();
    if (!configuration) throw std::runtime_error("the document has no device configuration");
    // Made before the builder runs: if the device object throws here, the configuration's run-time
    // fields stay as they were.
    Json document = envelope(cloudConfig, userDescriptionFromDefaults);
    std::optional<Json> list = events(*configuration);
    if (!list) throw std::runtime_error("the event list could not be made");
    document["deviceEvents"] = std::move(*list);
    return serialized(document);
}

// The settings are checked before the first log line, so a disabled report leaves no trace from
// here.
void ZVEventReport::post(const ZVCloudConfig& cloudConfig, const std::string& document, const Logging& logging) {
    std::shared_ptr<ZVReportingDetails> settings = settingsOf(cloudConfig);
    if (!settings || !settings->enableReporting()) return;
    if (logging.sender) ZVUtils::TVLLOG(MyTNLogLevelDebug, "Sending report with %@", *logging.sender);
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Report Content %@", document);
    // The callback holds logging by reference, so it has to run before this call returns.
    ZVReportPost::postJSON(settings, document, [&](const std::optional<std::string>& reply) {
        switch (logging.reply) {
        case ReplyLog::Debug: ZVUtils::TVLLOG(MyTNLogLevelDebug, "result %@", reply); break;
        case ReplyLog::Info: ZVUtils::TVLLOG(MyTNLogLevelInfo, "result %@", reply); break;
        case ReplyLog::Plain: ZVNSLog("result %@", reply); break;
        }
    });
}

void ZVEventReport::buildAndSend(const ZVCloudConfig& cloudConfig, bool userDescriptionFromDefaults,
                                 const EventsBuilder& events, const Logging& logging) {
    // Nothing to report to: no device configuration means no reporting settings either.
    if (!cloudConfig.deviceConfigurations()) return;
    try {
        // The document is built before post looks at whether reporting is enabled, so the
        // builder's changes to the configuration happen even when nothing is sent.
        std::string document = build(cloudConfig, userDescriptionFromDefaults, events);
        post(cloudConfig, document, logging);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
    }
}

void ZVEventReport::sendUserCancelled(const ZVCloudConfig& cloudConfig, bool browserSignOnAction) {
    // The browser sign-on flag decides where the user description comes from: true takes it from
    // the user default.
    buildAndSend(cloudConfig, browserSignOnAction,
                 withTypeFixed(23, &ZVConfiguration::generateJSONObjectConfigUserCancelled), {kWizardSender});
}

void ZVEventReport::sendSysCheckAntivirus(const ZVCloudConfig& cloudConfig, bool browserSignOnAction) {
    buildAndSend(cloudConfig, browserSignOnAction,
                 withTypeFixed(23, &ZVConfiguration::generateJSONObjectConfigSysCheckAntivirusFailed), {kWizardSender});
}

void ZVEventReport::sendTimeSync(const ZVCloudConfig& cloudConfig) {
    buildAndSend(cloudConfig, false, withTypeFixed(23, &ZVConfiguration::generateJSONObjectConfigNTPSyncFailed),
                 {kWizardSender});
}

void ZVEventReport::sendConfigurationSuccess(const ZVCloudConfig& cloudConfig) {
    buildAndSend(cloudConfig, false, withType(5, &ZVConfiguration::generateJSONObjectConfigSuccess),
                 {"ZVAddWlanActionOperation", ReplyLog::Plain});
}

// Example: with a wired profile installed, 25 is set on both the configuration and the run result;
// without one, 5. No sender name is given, so the "Sending report with" line is left out.
void ZVEventReport::sendConfigurationSuccessLion(const ZVCloudConfig& cloudConfig, bool wiredProfileInstalled) {
    buildAndSend(cloudConfig, false,
                 withType(wiredProfileInstalled ? 25 : 5, &ZVConfiguration::generateJSONObjectConfigSuccess),
                 {std::nullopt, ReplyLog::Info});
}

std::optional<std::string> ZVEventReport::enrollmentSuccessDocument(const ZVCloudConfig& cloudConfig,
                                                                    bool browserSignOn,
                                                                    const std::optional<std::string>& serialNumber) {
    // The serial is passed on even when empty, and then clears the one in the configuration
    // instead of leaving an older value in the report.
    return buildGuarded(cloudConfig, browserSignOn,
                        withType(23, &ZVConfiguration::generateJSONObjectConfigSuccess, serialNumber));
}

// Differs from the enrollment document only in the list generator; the type 23 and the handling of
// the serial are the same.
std::optional<std::string> ZVEventReport::preAuthSuccessDocument(const ZVCloudConfig& cloudConfig, bool browserSignOn,
                                                                 const std::optional<std::string>& serialNumber) {
    return buildGuarded(cloudConfig, browserSignOn,
                        withType(23, &ZVConfiguration::generateJSONObjectPreAuthSuccess, serialNumber));
}
