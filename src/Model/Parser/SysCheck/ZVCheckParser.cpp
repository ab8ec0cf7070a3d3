/*
 * Creates the check at its start tag, lets child readers fill in the antivirus and remediation
 * parts, and gives it to the system check at the end tag.
 */
#include "Model/Parser/SysCheck/ZVCheckParser.h"

#include "Model/Parser/SysCheck/ZVAntivirusParser.h"
#include "Model/Parser/SysCheck/ZVRemediationActionParserSysCheck.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVSysCheck.h"

bool ZVCheckParser::acceptsBaseObject() const { return baseObjectAs<ZVSysCheck>() != nullptr; }

// Only single entries have a reader here; the wrappers "Antiviruses" and "remediationActions" get
// null. The child therefore takes over at the first entry and reads the later ones itself, up to
// the end of the wrapper.
std::shared_ptr<ZVBaseParser> ZVCheckParser::parserForElement(std::string_view elementName) {
    if (elementName == ZVCheckAntiviusElementName) return makeChild<ZVAntivirusParser>(check_);
    if (elementName == ZVCheckRemediationActionElementName)
        return makeChild<ZVRemediationActionParserSysCheck>(check_);
    return nullptr;
}

void ZVCheckParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                    const ZVXMLAttributes& attributes) {
    if (elementName == ZVCheckElementName) {
        check_ = std::make_shared<ZVCheck>();
        auto type = attributes.find("type");
        if (type != attributes.end()) check_->setType(ZVParsedValue::intValue(type->second));
        return;
    }
    // A child needs check_ as its base object, so nothing is handed over before it exists.
    if (check_) handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

void ZVCheckParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == ZVCheckAllowSkippingElementName) {
        if (check_) check_->setAllowSkipping(ZVParsedValue::boolValue(currentString()));
    } else if (elementName == ZVCheckElementName) {
        if (auto sysCheck = baseObjectAs<ZVSysCheck>()) sysCheck->setCheck(check_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
