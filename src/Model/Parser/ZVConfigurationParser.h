#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVConfiguration;

// Reads "deviceConfiguration" (base object: the ZVCloudConfig). Each element gets its own
// ZVConfiguration and the store at its end replaces the previous one, so the last one wins.
class ZVConfigurationParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, const std::string& elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, const std::string& elementName) override;
    void parseErrorOccurred(ZVXMLParser& parser, const ZVErrorPtr& error) override;

    std::shared_ptr<ZVBaseParser> parserForElementName(const std::string& elementName);

private:
    std::shared_ptr<ZVConfiguration> resultConfiguration_;
};

// An attribute map as the platform's dictionary description writes it, for log lines.
std::string ZVAttributesDescription(const ZVXMLAttributes& attributes);
