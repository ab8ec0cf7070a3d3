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
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;
    void parseErrorOccurred(ZVXMLParser& parser, const ZVErrorPtr& error) override;

    std::shared_ptr<ZVBaseParser> parserForElementName(std::string_view elementName);

private:
    std::shared_ptr<ZVConfiguration> resultConfiguration_;
    std::string attributesText_;  // of the element being logged, reused from element to element
};

// Appends an attribute map as the platform's dictionary description writes it, for log lines.
void ZVAppendAttributesDescription(std::string& out, const ZVXMLAttributes& attributes);
