/*
 * Reads one remediation entry into an object that exists from construction and is shared with the
 * child readers. The start tag sets its type and attaches it to the connect action, nested "SSID"
 * elements go to a child reader that fills the same object, and the end tag returns control to the
 * parent.
 */
#include "Model/Parser/Connect/ZVRemediationActionsParser.h"

#include "Model/Actions/ZVConnectAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Parser/Connect/ZVRemediationActionsSSIDParser.h"
#include "Model/Parser/ZVParsedValue.h"

ZVRemediationActionsParser::ZVRemediationActionsParser(ZVBaseParser* parentDelegate,
                                                       std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedMatch_(std::make_shared<ZVRemediationAction>()) {}

bool ZVRemediationActionsParser::acceptsBaseObject() const { return baseObjectAs<ZVAction>() != nullptr; }

std::shared_ptr<ZVBaseParser> ZVRemediationActionsParser::parserForElementName(std::string_view elementName) {
    if (elementName == ZVRemediationActionSSIDElementName)
        return makeChild<ZVRemediationActionsSSIDParser>(parsedMatch_);
    return nullptr;
}

void ZVRemediationActionsParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                                 const ZVXMLAttributes& attributes) {
    if (elementName == ZVRemediationActionElementName) {
        // acceptsBaseObject admits every kind of action, so the narrower cast can fail here;
        // parsedMatch_ still exists then, and the SSID readers have something to fill.
        auto connect = baseObjectAs<ZVConnectAction>();
        if (!connect) return;
        auto type = attributes.find("type");
        // A missing attribute reaches intValue as nullopt, which leaves the fallback number to
        // that function. The cast makes the type unsigned, so a negative result would wrap to a
        // very large value.
        parsedMatch_->setType(static_cast<std::uint64_t>(ZVParsedValue::intValue(
            type == attributes.end() ? std::nullopt : std::optional<std::string>(type->second))));
        connect->addRemediationAction(parsedMatch_);
        return;
    }
    handOverToChild(parser, parserForElementName(elementName), elementName, attributes);
}

void ZVRemediationActionsParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVRemediationActionElementName) handBackToParent(parser);
    ZVBaseParser::didEndElement(parser, elementName);
}
