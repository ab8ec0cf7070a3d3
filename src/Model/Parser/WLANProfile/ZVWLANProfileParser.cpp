/*
 * Assembles a Wi-Fi profile from its type attribute, its plain fields and three kinds of sub-tree.
 * The child readers receive the profile object itself as base object and store into it at their
 * own end tags, so the profile's end tag can pass it to the action in one step. Single sign-on
 * settings land in the profile's own sso object. Other nested names have no reader, so their
 * content is read as if it stood directly in the profile.
 */
#include "Model/Parser/WLANProfile/ZVWLANProfileParser.h"

#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Parser/WLANProfile/ZVEAPParser.h"
#include "Model/Parser/WLANProfile/ZVProxyConfigurationParser.h"
#include "Model/Parser/WLANProfile/ZVSSIDParser.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/WLANProfile/ZVSSO.h"
#include "Model/WLANProfile/ZVWLANProfile.h"

ZVWLANProfileParser::ZVWLANProfileParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), profile_(std::make_shared<ZVWLANProfile>()) {}

bool ZVWLANProfileParser::acceptsBaseObject() const { return baseObjectAs<ZVAddWLANAction>() != nullptr; }

std::shared_ptr<ZVBaseParser> ZVWLANProfileParser::parserForElementName(std::string_view elementName) {
    if (elementName == ZVSSIDElementName) return makeChild<ZVSSIDParser>(profile_);
    if (elementName == ZVEAPElementName) return makeChild<ZVEAPParser>(profile_);
    if (elementName == ZVProxyConfigurationElementName) return makeChild<ZVProxyConfigurationParser>(profile_);
    return nullptr;
}

void ZVWLANProfileParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                          const ZVXMLAttributes& attributes) {
    if (elementName == ZVWLANProfileElementName) {
        auto type = attributes.find("type");
        // A missing attribute is passed on as nullopt. The cast wraps negative readings: -1
        // becomes 18446744073709551615.
        profile_->setType(static_cast<std::uint64_t>(ZVParsedValue::longLongValue(
            type == attributes.end() ? std::nullopt : std::optional<std::string>(type->second))));
        return;
    }
    handOverToChild(parser, parserForElementName(elementName), elementName, attributes);
}

void ZVWLANProfileParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    // Dereferenced at every end tag, not only the sign-on ones, so a profile must have its sso
    // object from the start.
    auto& sso = *profile_->sso();
    // The setter for "hideRePassword" is setHidePassword; the names differ, so search for both
    // when changing it.
    if (elementName == "name") profile_->setName(std::move(text));
    else if (elementName == "scope") profile_->setScope(std::move(text));
    else if (elementName == "credentialsUUID") profile_->setCredentialsUUID(std::move(text));
    else if (elementName == "hideDomain") profile_->setHideDomain(ZVParsedValue::boolValue(text));
    else if (elementName == "hideRePassword") profile_->setHidePassword(ZVParsedValue::boolValue(text));
    else if (elementName == "bypassBalloonNotification") profile_->setBypassBalloonNotification(ZVParsedValue::boolValue(text));
    else if (elementName == "useSingleSignOn") sso.setUseSingleSignOn(ZVParsedValue::boolValue(text));
    else if (elementName == "SSOType") sso.setType(ZVParsedValue::intValue(text));
    else if (elementName == "SSOMaxDelay") sso.setMaxDelay(ZVParsedValue::intValue(text));
    else if (elementName == ZVWLANProfileElementName) {
        if (auto action = baseObjectAs<ZVAddWLANAction>()) action->setWlanProfile(profile_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
