/*
 * Builds one wired profile from three sources: the "type" attribute at the start tag, simple
 * values at their end tags, and nested blocks read by child readers. The children get the same
 * profile_ as base object and write into it directly, so nothing has to be merged when they hand
 * back. The action receives the profile only when the whole element has ended.
 */
#include "Model/Parser/LANProfile/ZVLANProfileParser.h"

#include "Model/Actions/ZVAddLANAction.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/LANProfile/ZVSSOLAN.h"
#include "Model/Parser/LANProfile/ZVEAPParserLAN.h"
#include "Model/Parser/LANProfile/ZVLANParser.h"
#include "Model/Parser/LANProfile/ZVProxyConfigurationLANParser.h"
#include "Model/Parser/ZVParsedValue.h"

ZVLANProfileParser::ZVLANProfileParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), profile_(std::make_shared<ZVLANProfile>()) {}

bool ZVLANProfileParser::acceptsBaseObject() const { return baseObjectAs<ZVAddLANAction>() != nullptr; }

std::shared_ptr<ZVBaseParser> ZVLANProfileParser::parserForElementName(std::string_view elementName) {
    if (elementName == ZVLANElementName) return makeChild<ZVLANParser>(profile_);
    if (elementName == ZVEAPLANElementName) return makeChild<ZVEAPParserLAN>(profile_);
    if (elementName == ZVProxyConfigurationLANElementName) return makeChild<ZVProxyConfigurationLANParser>(profile_);
    return nullptr;
}

void ZVLANProfileParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                         const ZVXMLAttributes& attributes) {
    if (elementName == ZVLANProfileElementName) {
        auto type = attributes.find("type");
        // Without the attribute the converter gets no value, and whatever it returns for that is
        // set. The cast makes the result unsigned: -1 would be passed on as 18446744073709551615.
        profile_->setTypeLAN(static_cast<std::uint64_t>(ZVParsedValue::longLongValue(
            type == attributes.end() ? std::nullopt : std::optional<std::string>(type->second))));
        return;
    }
    // Simple elements such as "name" come here too, with a null reader, and are then handled by
    // didEndElement.
    handOverToChild(parser, parserForElementName(elementName), elementName, attributes);
}

void ZVLANProfileParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    // Fetched at every end tag, so ssoLAN() must point to an object even in a profile without
    // single sign-on elements. Those elements are matched by name alone, whatever encloses them.
    auto& sso = *profile_->ssoLAN();
    if (elementName == "name") profile_->setNameLAN(std::move(text));
    else if (elementName == "scope") profile_->setScopeLAN(std::move(text));
    else if (elementName == "credentialsUUID") profile_->setCredentialsUUIDLAN(std::move(text));
    else if (elementName == "hideDomain") profile_->setHideDomainLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "hideRePassword") profile_->setHidePasswordLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "bypassBalloonNotification") profile_->setBypassBalloonNotificationLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "useSingleSignOn") sso.setUseSingleSignOnLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "SSOType") sso.setTypeLAN(ZVParsedValue::intValue(text));
    else if (elementName == "SSOMaxDelay") sso.setMaxDelayLAN(ZVParsedValue::intValue(text));
    else if (elementName == ZVLANProfileElementName) {
        if (auto action = baseObjectAs<ZVAddLANAction>()) action->setLanProfile(profile_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
