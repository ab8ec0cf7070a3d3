/*
 * Collects four text values into a ZVOrganization and stores it in the ZVCloudConfig. The object
 * exists from construction, so end tags can fill it in any order without a check. The closing
 * organization tag attaches it to the configuration before control goes back to the parent.
 */
#include "Model/Parser/ZVOrganizationParser.h"

#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVOrganization.h"

ZVOrganizationParser::ZVOrganizationParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedOrganization_(std::make_shared<ZVOrganization>()) {}

bool ZVOrganizationParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCloudConfig>() != nullptr;
}

void ZVOrganizationParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVOrganizationNameElementName) {
        parsedOrganization_->setName(takeCurrentString());
    } else if (elementName == ZVOrganizationNormalizedNameElementName) {
        parsedOrganization_->setNormalizedName(takeCurrentString());
    } else if (elementName == ZVOrganizationDomainNameElementName) {
        parsedOrganization_->setDomainName(takeCurrentString());
    } else if (elementName == ZVOrganizationUIDElementName) {
        parsedOrganization_->setUid(takeCurrentString());
    } else if (elementName == ZVOrganizationElementName) {
        if (auto config = baseObjectAs<ZVCloudConfig>()) config->setOrganization(parsedOrganization_);
        handBackToParent(parser);
    }
    // Called for every end tag, and after the branches above have taken their text. It also
    // follows the hand-back, so this object has to outlive that call.
    ZVBaseParser::didEndElement(parser, elementName);
}
