/*
 * Hands each group of texts to a resource reader of its own, all of which append to the one
 * customization that the owner receives at the end tag.
 */
#include "Model/Parser/LanguageCustomization/ZVLanguageCustomizationParser.h"

#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/Parser/LanguageCustomization/ZVLanguageResourceParser.h"
#include "Model/ZVLanguageCustomizable.h"

// owner_ is looked up through the base class, which is initialised first and by then holds the
// base object; the parameter itself has been moved from. It is a plain pointer and keeps nothing
// alive.
ZVLanguageCustomizationParser::ZVLanguageCustomizationParser(ZVBaseParser* parentDelegate,
                                                             std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)),
      parsedCustomization_(std::make_shared<ZVLanguageCustomization>()),
      owner_(baseObjectAs<ZVLanguageCustomizable>()) {}

bool ZVLanguageCustomizationParser::acceptsBaseObject() const {
    return owner_ != nullptr;
}

void ZVLanguageCustomizationParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                                    const ZVXMLAttributes& attributes) {
    // A resource's reader starts at its first locale: the locale is what makes a group of texts
    // usable, so nothing before it is kept.
    if (elementName == ZVLanguageResourceLocaleElementName)
        handOverToChild(parser, makeChild<ZVLanguageResourceParser>(parsedCustomization_), elementName, attributes);
}

void ZVLanguageCustomizationParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVLanguageCustomizationElementName) {
        // A customization without any resource is stored too, as the object made in the
        // constructor.
        if (owner_) owner_->setLanguageCustomization(parsedCustomization_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
