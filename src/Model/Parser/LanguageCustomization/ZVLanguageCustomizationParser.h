#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVLanguageCustomization;
class ZVLanguageCustomizable;

inline constexpr char ZVLanguageCustomizationElementName[] = "customization";
inline constexpr char ZVLanguageResourceElementName[] = "resource";
inline constexpr char ZVLanguageResourceLocaleElementName[] = "locale";
inline constexpr char ZVResourceStringElementName[] = "string";
inline constexpr char ZVResourseStringIDElementName[] = "id";
inline constexpr char ZVResourceStringTextElementName[] = "text";

// Reads a "customization" element into a ZVLanguageCustomization and stores it into its base
// object (the document, the device configuration or an action: any ZVLanguageCustomizable) at
// the element's end. A resource is read from its first "locale" on; whatever stands before that
// is ignored.
class ZVLanguageCustomizationParser : public ZVBaseParser {
public:
    ZVLanguageCustomizationParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVLanguageCustomization>& parsedCustomization() const { return parsedCustomization_; }

private:
    std::shared_ptr<ZVLanguageCustomization> parsedCustomization_;
    ZVLanguageCustomizable* owner_;  // the base object as what it must be, or null
};
