#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVLanguageResource;

// Reads one language resource, from its first "locale" to the end of "resource", and appends it
// to its base object, a ZVLanguageCustomization. A locale outside any "resource" makes no
// resource: the reader then gives up at the end of the customization.
class ZVLanguageResourceParser : public ZVBaseParser {
public:
    ZVLanguageResourceParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // A reader for "string" or "deviceMatch" with the resource as base object; null otherwise.
    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

    const std::shared_ptr<ZVLanguageResource>& parsedResource() const { return parsedResource_; }

private:
    std::shared_ptr<ZVLanguageResource> parsedResource_;
};
