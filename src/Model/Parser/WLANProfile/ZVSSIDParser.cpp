/*
 * Builds one network entry from the end tags inside its element and appends it to the enclosing
 * profile.
 */
#include "Model/Parser/WLANProfile/ZVSSIDParser.h"

#include "Model/Parser/ZVParsedValue.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"

// Each SSID element gets a reader of its own, and so an object of its own; several networks in one
// profile do not share an entry.
ZVSSIDParser::ZVSSIDParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), ssid_(std::make_shared<ZVSSID>()) {}

bool ZVSSIDParser::acceptsBaseObject() const { return baseObjectAs<ZVWLANProfile>() != nullptr; }

void ZVSSIDParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    if (elementName == "name") ssid_->setName(std::move(text));
    else if (elementName == "nonBroadcast") ssid_->setNonBroadcast(ZVParsedValue::boolValue(text));
    else if (elementName == "connectionType") ssid_->setConnectionType(ZVParsedValue::intValue(text));
    else if (elementName == "connectionMode") ssid_->setConnectionMode(ZVParsedValue::intValue(text));
    else if (elementName == "securityType") ssid_->setSecurityType(ZVParsedValue::intValue(text));
    else if (elementName == "encryptionType") ssid_->setEncryptionType(ZVParsedValue::intValue(text));
    else if (elementName == "priority") ssid_->setPriority(ZVParsedValue::intValue(text));
    else if (elementName == ZVSSIDElementName) {
        // Handing back before storing works because it only redirects the parser; the parent's
        // currentChildDelegate still owns this reader, and the store and the base call below need
        // it alive.
        handBackToParent(parser);
        if (auto profile = baseObjectAs<ZVWLANProfile>()) profile->addSSID(ssid_);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
