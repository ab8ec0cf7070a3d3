/*
 * Gathers the locales, texts and device matches of one resource in a single object made with the
 * reader. ZVLanguageCustomizationParser creates the reader at a "locale" start tag, so it begins
 * inside the resource and leaves at an end tag whose start it never saw. Two ends are possible:
 * that of "resource" keeps the object, that of the whole customization drops it.
 */
#include "Model/Parser/LanguageCustomization/ZVLanguageResourceParser.h"

#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/Parser/DeviceMatch/ZVDeviceMatchParser.h"
#include "Model/Parser/LanguageCustomization/ZVLanguageCustomizationParser.h"
#include "Model/Parser/LanguageCustomization/ZVResourceStringParser.h"
#include "Utils/ZVUtils.h"

ZVLanguageResourceParser::ZVLanguageResourceParser(ZVBaseParser* parentDelegate,
                                                   std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedResource_(std::make_shared<ZVLanguageResource>()) {}

bool ZVLanguageResourceParser::acceptsBaseObject() const {
    return baseObjectAs<ZVLanguageCustomization>() != nullptr;
}

std::shared_ptr<ZVBaseParser> ZVLanguageResourceParser::parserForElement(std::string_view elementName) {
    if (elementName == ZVResourceStringElementName) return makeChild<ZVResourceStringParser>(parsedResource_);
    if (elementName == ZVDeviceMatchElementName) return makeChild<ZVDeviceMatchParser>(parsedResource_);
    return nullptr;
}

void ZVLanguageResourceParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                               const ZVXMLAttributes& attributes) {
    // "locale" has no child reader, so its text is taken in this reader's didEndElement.
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

void ZVLanguageResourceParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVLanguageResourceLocaleElementName) {
        // A locale without text adds nothing. Further locales of the same resource are added to
        // the same object, so "en" followed by "de" gives one resource with both.
        if (auto locale = takeCurrentString()) parsedResource_->addLocale(std::move(*locale));
    } else if (elementName == ZVLanguageResourceElementName) {
        if (auto customization = baseObjectAs<ZVLanguageCustomization>()) customization->addResource(parsedResource_);
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Finished parsing resource %@", parsedResource_);
        handBackToParent(parser);
    } else if (elementName == ZVLanguageCustomizationElementName) {
        // The locale did not stand in a "resource": its texts are no resource and are dropped.
        // The customization's end must still reach the customization reader, or every later
        // element of the document would be read, and ignored, by this reader.
        ZVBaseParser::didEndElement(parser, elementName);
        handBackToParent(parser);
        if (ZVBaseParser* parent = parentDelegate()) parent->didEndElement(parser, elementName);
        // The base class has already handled this tag above, so falling through would make it do
        // so twice.
        return;
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
