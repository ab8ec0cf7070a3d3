/*
 * Builds the JSON text of an enrollment request from the values it was made with and from what it
 * reads of the running Mac. jsonData drives the rest: version and type come first, then identity,
 * challenge and certificates, then a subclass's extra keys, the device attributes and the
 * configuration information. The finished text is kept in the object, so later calls return the
 * same bytes even if the Mac's state has changed.
 */
#include "Requests/ZVBaseAPIActionRequest.h"

#include <exception>

#include "Model/Device/ZVDevice.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Requests/ZVTLSChallenge.h"
#include "Utils/ZVDomainUtils.h"
#include "Utils/ZVUtils.h"

namespace {

constexpr char kApplicationFriendlyName[] = "Vantrel for Mac OS X (Native)";

// An absent value leaves the key out instead of writing null; an empty string is still written.
void setIfPresent(nlohmann::ordered_json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// {"wireless": [...], "wired": [...]}: the last interface named exactly "Wi-Fi" and the last named
// exactly "Ethernet"; "wired" is always there, "wireless" only when a Wi-Fi interface was seen.
nlohmann::ordered_json adapters() {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (const std::string& name : ZVUtils::allAdapters()) {
        if (name.empty()) continue;
        std::optional<std::string> userDefined = ZVUtils::propertyWithName("UserDefinedName", name);
        if (!userDefined) continue;
        // The comparison is exact, so an interface called Wi-Fi 2 is passed over.
        const char* kind = *userDefined == "Wi-Fi" ? "wireless" : *userDefined == "Ethernet" ? "wired" : nullptr;
        if (!kind) continue;
        nlohmann::ordered_json adapter = {{"name", *userDefined}};
        setIfPresent(adapter, "macAddress", ZVUtils::macAddressStringForInterfaceName(name));
        // The adapter is wrapped in an array, so both keys hold lists although a kind has at most
        // one entry.
        result[kind] = nlohmann::ordered_json::array({adapter});
    }
    if (!result.contains("wired")) result["wired"] = nlohmann::ordered_json::array();
    return result;
}

}  // namespace

// The base adds nothing. A subclass returns an object whose keys jsonData copies into the body.
std::optional<nlohmann::ordered_json> ZVBaseAPIActionRequest::extraParams() {
    return std::nullopt;
}

std::optional<std::string> ZVBaseAPIActionRequest::applicationVersion(const std::optional<std::string>& shortVersion) {
    return ZVDevice::versionCode(shortVersion, true);
}

// An exception part-way is logged and the attributes gathered up to then are still returned, so
// the order of the steps decides what survives a failure.
nlohmann::ordered_json ZVBaseAPIActionRequest::defaultAttributes(const std::optional<std::string>& userDescription) {
    nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
    try {
        setIfPresent(attributes, "clientId", ZVUtils::runningDeviceIdentifier());
        attributes["applicationFriendlyName"] = kApplicationFriendlyName;
        // The XML device's version code is the short version without dots, cut before a letter.
        std::shared_ptr<ZVDevice> device = ZVDevice::makeDeviceForXML();
        setIfPresent(attributes, "applicationVersion", device->applicationVersionCode());
        std::string system = ZVUtils::isRunningSierraOrGreater() ? "macOS" : "Mac OS X";
        attributes["buildModel"] = system;
        attributes["operatingSystem"] = system;
        attributes["osVersion"] = ZVUtils::runningOSFullVersionString();
        setIfPresent(attributes, "osVersionFriendlyName", ZVUtils::runningOSBuildModel());
        setIfPresent(attributes, "osBuild", ZVUtils::runningOSBuildVersion());
        attributes["osArchitecture"] = ZVUtils::runningDevice();
        attributes["osServicePack"] = {{"major", 0}, {"minor", 0}};
        // The JSON device reads the first preferred language, "en" (logged) when there is none.
        std::shared_ptr<ZVDevice> jsonDevice = ZVDevice::makeDeviceForJSON();
        attributes["language"] = jsonDevice->language().value_or("en");
        attributes["adapters"] = adapters();
        // On a Mac joined to a domain the identity is the machine account without dollar signs:
        // MAC42$ becomes MAC42. If that account cannot be read, the domain is sent without a
        // computerIdentity. Without a domain the JSON device supplies the identity.
        std::optional<std::string> domain = ZVDomainUtils::connectedDomain();
        if (domain && !domain->empty()) {
            attributes["domain"] = *domain;
            std::string account;
            ZVDomainUtils::domainMachineAccountName(&account);
            if (!account.empty()) {
                std::string withoutDollars;
                for (char c : account)
                    if (c != '$') withoutDollars += c;
                attributes["computerIdentity"] = withoutDollars;
            }
        } else {
            setIfPresent(attributes, "computerIdentity", jsonDevice->computerIdentity());
        }
        setIfPresent(attributes, "userDescription", userDescription);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
    }
    return attributes;
}

// Gives an empty object when nothing is known; after an exception it returns what it had gathered,
// as defaultAttributes does.
nlohmann::ordered_json ZVBaseAPIActionRequest::configInfo() const {
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    try {
        if (values_.organization) setIfPresent(info, "organizationId", values_.organization->uid());
        if (const auto& conf = values_.deviceConfiguration) {
            setIfPresent(info, "deviceConfigId", conf->configId());
            setIfPresent(info, "profileId", conf->profileUUID());
            setIfPresent(info, "deviceConfigName", conf->name());
        }
        setIfPresent(info, "caIdentity", values_.caIdentity);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
    }
    return info;
}

// The cached text has no lock, so calls on one request must not overlap.
std::optional<std::string> ZVBaseAPIActionRequest::jsonData() {
    if (jsonData_) return jsonData_;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["version"] = requestVersion();
        body["type"] = requestType();
        setIfPresent(body, "identity", values_.identity);
        if (values_.challenge) setIfPresent(body, "challenge", values_.challenge->base64EncodedData());
        setIfPresent(body, "transaction-id", values_.transactionID);
        if (values_.clientCertificates) body["clientCertificate"] = *values_.clientCertificates;
        // Extra keys replace envelope keys of the same name written above; keys written further
        // down, such as configInfo, replace them in turn.
        std::optional<nlohmann::ordered_json> extra = extraParams();
        if (extra && extra->is_object())
            for (const auto& [key, value] : extra->items()) body[key] = value;
        nlohmann::ordered_json attributes =
            shouldIncludeDefaultAttributes() ? defaultAttributes() : nlohmann::ordered_json::object();
        // Laid over the defaults, so a caller's value wins over a default of the same name.
        if (values_.attributes && values_.attributes->is_object())
            for (const auto& [key, value] : values_.attributes->items()) attributes[key] = value;
        // An empty set writes no deviceAttributes key at all, whereas configInfo is written even
        // when empty.
        if (!attributes.empty()) body["deviceAttributes"] = attributes;
        if (values_.reportIP) setIfPresent(body, "ipAddress", ZVUtils::wirelessInerfaceIpAddress());
        body["configInfo"] = configInfo();
        // dump throws when a string is not valid UTF-8; this inner handler gives that case its own
        // log line.
        try {
            jsonData_ = body.dump();
        } catch (const nlohmann::json::exception& failure) {
            ZVUtils::TVLLOG(MyTNLogLevelError, "Could not convert to JSON: %@", std::string(failure.what()));
            return std::nullopt;
        }
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
    return jsonData_;
}
