/*
 * Writes an organization as its XML element; the normalized name and domain name are left out.
 */
#include "Model/ZVOrganization.h"

#include "Utils/ZVXMLUtils.h"

std::shared_ptr<ZVXMLElement> ZVOrganization::generateXML() const {
    auto element = ZVXMLElement::elementWithName("organization");
    ZVAddChildElement(*element, "name", name_);
    ZVAddChildElement(*element, "UID", uid_);
    return element;
}
