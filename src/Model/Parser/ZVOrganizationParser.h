/*
 * Declares the reader of an organization and the element names it looks for, which are matched
 * without regard to nesting depth.
 */
#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVOrganization;

// The device configuration reader matches the same name for its own value; which reader is active
// decides where the text goes.
inline constexpr char ZVOrganizationNameElementName[] = "name";
inline constexpr char ZVOrganizationNormalizedNameElementName[] = "normalizedName";
inline constexpr char ZVOrganizationDomainNameElementName[] = "domainName";
inline constexpr char ZVOrganizationUIDElementName[] = "UID";

// Reads "organization" (base object: the ZVCloudConfig).
class ZVOrganizationParser : public ZVBaseParser {
public:
    ZVOrganizationParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    std::shared_ptr<ZVOrganization> parsedOrganization_;
};
