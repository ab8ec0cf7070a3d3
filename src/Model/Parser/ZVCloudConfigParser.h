#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCloudConfig;

inline constexpr char ZVSubscriptionElementName[] = "subscription";
inline constexpr char ZVOrganizationElementName[] = "organization";
inline constexpr char ZVConfigurationElementName[] = "deviceConfiguration";

// The root reader: makes the ZVCloudConfig at document start and hands "subscription",
// "organization", "deviceConfiguration" and "customization" (at any depth, matched by name) to
// their readers. The root element may have any name; only "zelvaneResponse" supplies the version.
class ZVCloudConfigParser : public ZVBaseParser {
public:
    ZVCloudConfigParser() = default;

    void didStartDocument(ZVXMLParser& parser) override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;

    // The document built during the parse; ask only after the parse succeeded.
    const std::shared_ptr<ZVCloudConfig>& parsingResult() const { return resultCloudConfig_; }

    // The child reader for an element name, or null.
    std::shared_ptr<ZVBaseParser> parserForElementName(std::string_view elementName);

    // Parses a whole document; the configuration, or null when the document does not parse. A
    // document handed over is let go once the XML parser has its own copy, before the readers run.
    static std::shared_ptr<ZVCloudConfig> parseDocument(const std::string& bytes, ZVErrorPtr* error = nullptr);
    static std::shared_ptr<ZVCloudConfig> parseDocument(std::string&& bytes, ZVErrorPtr* error = nullptr);

private:
    std::shared_ptr<ZVCloudConfig> resultCloudConfig_;
};
