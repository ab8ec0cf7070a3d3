/*
 * Fills one network object, made in the constructor, as the end tags of its children arrive, in
 * whatever order they come.
 */
#include "Model/Parser/LANProfile/ZVLANParser.h"

#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/Parser/ZVParsedValue.h"

ZVLANParser::ZVLANParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), lan_(std::make_shared<ZVLAN>()) {}

bool ZVLANParser::acceptsBaseObject() const { return baseObjectAs<ZVLANProfile>() != nullptr; }

void ZVLANParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    if (elementName == "name") lan_->setName(std::move(text));
    else if (elementName == "force8021x") lan_->setForce8021x(ZVParsedValue::boolValue(text));
    else if (elementName == ZVLANElementName) {
        handBackToParent(parser);
        // lan_ is never null, so a "LAN" without children still adds an entry, holding whatever
        // values a new ZVLAN starts with.
        if (auto profile = baseObjectAs<ZVLANProfile>()) profile->addLAN(lan_);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
