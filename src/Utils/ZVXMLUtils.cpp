/*
 * Adds optional values to a report tree as named children; a null parent is ignored, while an
 * empty text still adds a child.
 */
#include "Utils/ZVXMLUtils.h"

void ZVAddChildElement(ZVXMLElement& element, const std::string& name, const std::optional<std::string>& text) {
    if (!text) return;
    element.addChild(ZVXMLElement::elementWithName(name, *text));
}

void ZVAddChildElement(const std::shared_ptr<ZVXMLElement>& element, const std::string& name,
                       const std::optional<std::string>& text) {
    if (element) ZVAddChildElement(*element, name, text);
}
