#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVLanguageResource;

// Reads one language resource, from its first "locale" to the end of the element that holds
// that locale (normally "resource"), and appends it to its base object, a
// ZVLanguageCustomization, when that element is "resource".
class ZVLanguageResourceParser : public ZVBaseParser {
public:
    ZVLanguageResourceParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, const std::string& elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, const std::string& elementName) override;

    // A reader for "string" or "deviceMatch" with the resource as base object; null otherwise.
    std::shared_ptr<ZVBaseParser> parserForElement(const std::string& elementName);

    const std::shared_ptr<ZVLanguageResource>& parsedResource() const { return parsedResource_; }

private:
    std::shared_ptr<ZVLanguageResource> parsedResource_;
    // Open elements seen since the first locale's start tag; the end tag that takes it below
    // zero closes the element that holds the resource.
    int depth_ = 0;
};
