/*
 * Pairs an identifier with its value in one object, which joins the resource when the "string"
 * element ends, so "id" and "text" may come in either order.
 */
#include "Model/Parser/LanguageCustomization/ZVResourceStringParser.h"

#include "Model/LanguageCustomization/ZVLanguageResource.h"
#include "Model/Parser/LanguageCustomization/ZVLanguageCustomizationParser.h"

ZVResourceStringParser::ZVResourceStringParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedString_(std::make_shared<ZVResourceString>()) {}

bool ZVResourceStringParser::acceptsBaseObject() const {
    return baseObjectAs<ZVLanguageResource>() != nullptr;
}

void ZVResourceStringParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVResourseStringIDElementName) {
        parsedString_->setID(takeCurrentString());
    } else if (elementName == ZVResourceStringTextElementName) {
        // An element without text has no string to dereference, hence the test before the
        // conversion.
        parsedString_->setResourceValue(currentString() ? ZVResourceValueFromText(*currentString()) : ZVResourceValue(false));
    } else if (elementName == ZVResourceStringElementName) {
        // Nothing is required of the entry: one lacking "id" or "text" is appended as well.
        if (auto resource = baseObjectAs<ZVLanguageResource>()) resource->addResourceString(parsedString_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
