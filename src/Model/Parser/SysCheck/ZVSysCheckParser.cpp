/*
 * Builds one system check from its "enable" switch and the nested check, then adds it to the
 * action.
 */
#include "Model/Parser/SysCheck/ZVSysCheckParser.h"

#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Parser/SysCheck/ZVCheckParser.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/SysCheck/ZVSysCheck.h"

ZVSysCheckParser::ZVSysCheckParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), sysCheck_(std::make_shared<ZVSysCheck>()) {}

bool ZVSysCheckParser::acceptsBaseObject() const { return baseObjectAs<ZVSysCheckAction>() != nullptr; }

std::shared_ptr<ZVBaseParser> ZVSysCheckParser::parserForElement(std::string_view elementName) {
    // The child gets sysCheck_ as base object and sets its result there, so this reader has
    // nothing to collect when control returns.
    if (elementName == ZVCheckElementName) return makeChild<ZVCheckParser>(sysCheck_);
    return nullptr;
}

void ZVSysCheckParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                       const ZVXMLAttributes& attributes) {
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

void ZVSysCheckParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == "enable") {
        sysCheck_->setEnable(ZVParsedValue::boolValue(currentString()));
    } else if (elementName == "offline") {
        // The object comes from the constructor, so it is added even if "enable" or "check" was
        // absent.
        if (auto action = baseObjectAs<ZVSysCheckAction>()) action->addSysChecks(sysCheck_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
