#pragma once
#include <memory>
#include <optional>
#include <string>

class ZVCloudConfig;
class ZVXMLDocument;
class ZVXMLElement;

// Request type of the XML device report, and of the XML configuration-result report.
inline constexpr char ZVReportRequestType[] = "4";
inline constexpr char ZVReportConfigurationResultRequestType[] = "7";
// The reporting server's request schema (default namespace of the XML requests).
inline constexpr char ZVRequestSchemaNamespace[] = "http://schemas.tornvale.net/zelvaneRequest";

// The report documents of the device report: the XML request root and device report (before
// 10.7) and the JSON "deviceReport" (from 10.7).
class ZVRequestBuilder {
public:
    // <zelvaneRequest xmlns="..." type="T" version="V">, with <user><identity>login</identity></user>
    // first when the reporting settings ask for the user identity and a login is known.
    static std::shared_ptr<ZVXMLElement> createXMLRequestRootElementWithType(const std::string& type,
                                                                            const ZVCloudConfig& cloudConfig);
    // Type "4": the organization, then the device.
    static std::shared_ptr<ZVXMLDocument> buildReportXMLForCloudConfig(const ZVCloudConfig& cloudConfig);
    // The "deviceReport" document as UTF-8 JSON; nothing when building failed (logged).
    static std::optional<std::string> buildReportJSONForCloudConfig(const ZVCloudConfig& cloudConfig);
};
