/*
 * Collects the text of one "SSID" element into its own object. Nothing is attached until the end
 * tag, when the text is complete; the object then goes to the remediation action that the parent
 * reader passed in as base object.
 */
#include "Model/Parser/Connect/ZVRemediationActionsSSIDParser.h"

#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"

ZVRemediationActionsSSIDParser::ZVRemediationActionsSSIDParser(ZVBaseParser* parentDelegate,
                                                               std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedObject_(std::make_shared<ZVRemediationActionSSID>()) {}

bool ZVRemediationActionsSSIDParser::acceptsBaseObject() const {
    return baseObjectAs<ZVRemediationAction>() != nullptr;
}

void ZVRemediationActionsSSIDParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVRemediationActionSSIDElementName) {
        handBackToParent(parser);
        // The text is taken before the base class sees the end tag, and the name is set before the
        // object is appended, so the remediation action receives a filled entry.
        parsedObject_->setSsid(takeCurrentString());
        if (auto remediation = baseObjectAs<ZVRemediationAction>()) remediation->addSSID(parsedObject_);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
