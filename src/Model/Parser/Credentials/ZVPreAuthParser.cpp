/*
 * Fills a pre-authentication object from the "enable" and "URL" elements and hands it to the
 * action at the closing tag. The object is made with the reader, so an empty "preAuth" still sets
 * one on the action.
 */
#include "Model/Parser/Credentials/ZVPreAuthParser.h"

#include "Model/Actions/ZVAction.h"
#include "Model/Credentials/ZVPreAuth.h"
#include "Utils/ZVUtils.h"

ZVPreAuthParser::ZVPreAuthParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedPreAuth_(std::make_shared<ZVPreAuth>()) {}

bool ZVPreAuthParser::acceptsBaseObject() const {
    return baseObjectAs<ZVAction>() != nullptr;
}

void ZVPreAuthParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == "enable") {
        // The flag is handed over as text; this reader does not convert it to a boolean, and the
        // log line prints what the getter returns.
        parsedPreAuth_->setEnable(currentString());
        ZVNSLog("The parsed enable value is %@", parsedPreAuth_->enable());
    } else if (elementName == "URL") {
        parsedPreAuth_->setPreauthURL(currentString());
        ZVNSLog("The parsed URL value is %@", parsedPreAuth_->preauthURL());
    } else if (elementName == "preAuth") {
        if (auto action = baseObjectAs<ZVAction>()) action->setPreAuth(parsedPreAuth_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
