/*
 * Turns one action element into a typed action object and adds it to the configuration. The type
 * attribute picks the class at the start tag; after that, sub-trees go to child readers bound to
 * the action, and simple fields are stored here at their end tags. The parsed action is the shared
 * state: while it is null, child readers are not created and fields are not stored. The action's
 * end tag adds it, if there is one, and returns control to the parent.
 */
#include "Model/Parser/ZVActionParser.h"

#include "Model/Actions/ZVAction.h"
#include "Model/Actions/ZVActionFactory.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVEnableWLANAction.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "Model/Actions/ZVTimeCheckAction.h"
#include "Model/Parser/DeviceMatch/ZVDeviceMatchParser.h"
#include "Model/Parser/ZVActionChildReaders.h"
#include "Model/Parser/ZVLanguageCustomizationReader.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/ZVConfiguration.h"
#include "Utils/ZVUtils.h"

// The raw pointer aims into the base object, which the base class owns, so it stays valid as long
// as this reader.
ZVActionParser::ZVActionParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), configuration_(baseObjectAs<ZVConfiguration>()) {}

bool ZVActionParser::acceptsBaseObject() const {
    return configuration_ != nullptr;
}

void ZVActionParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                     const ZVXMLAttributes& attributes) {
    // Every start tag "action" begins an action, also one inside this action's element: the
    // nested action is an action of its own, and the next end tag "action" ends it.
    if (elementName == "action") {
        auto typeAttribute = attributes.find("type");
        int32_t type = typeAttribute == attributes.end() ? 0 : ZVParsedValue::intValue(typeAttribute->second);
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Parsing action with type %d", type);
        parsedAction_ = ZVActionFactory::actionWithType(type);
        // Set now rather than at the end, because parserForElement compares this type when a
        // payload's start tag arrives.
        if (parsedAction_) parsedAction_->setType(type);
        return;
    }
    if (!parsedAction_) return;  // unknown type: the whole content is ignored
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

std::shared_ptr<ZVBaseParser> ZVActionParser::parserForElement(std::string_view elementName) {
    if (!parsedAction_) return nullptr;
    // Device match and customization are tried before the payload table, so no type code restricts
    // them.
    if (elementName == ZVDeviceMatchElementName) return makeChild<ZVDeviceMatchParser>(parsedAction_);
    if (elementName == "customization") return ZVLanguageCustomizationReader::make(this, parsedAction_);
    if (!ZVActionChildReaders::isActionChild(elementName)) return nullptr;
    // A refused payload must be skipped, not left transparent: otherwise the "name" inside a
    // "WLANProfile" under a remove-SSID action would reach storeSimpleField and become its SSID
    // name.
    if (!ZVActionChildReaders::accepts(parsedAction_->type(), elementName)) return skippingChild();
    auto child = ZVActionChildReaders::make(elementName, this, parsedAction_);
    return child ? child : skippingChild();
}

// Needs a parsed action; didEndElement checks that before calling. Fields that belong to one kind
// are stored only if the cast succeeds, so a "timeout" in an action that is not a time check is
// dropped.
void ZVActionParser::storeSimpleField(std::string_view elementName) {
    auto text = takeCurrentString();
    ZVAction& action = *parsedAction_;
    if (elementName == "failAction") {
        action.setFailAction(ZVParsedValue::intValue(text));
    } else if (elementName == "minimumVersion") {
        action.setMinimumVersion(std::move(text));
    } else if (elementName == "enable") {
        if (auto* enable = dynamic_cast<ZVEnableWLANAction*>(&action)) enable->setEnable(ZVParsedValue::boolValue(text));
    } else if (elementName == "name") {
        if (auto* remove = dynamic_cast<ZVRemoveSSIDAction*>(&action)) remove->setSsidName(std::move(text));
    } else if (elementName == "removeType") {
        if (auto* remove = dynamic_cast<ZVRemoveSSIDAction*>(&action))
            remove->setRemoveActionType(ZVParsedValue::intValue(text));
    } else if (elementName == "checkForIP") {
        if (auto* connect = dynamic_cast<ZVConnectAction*>(&action))
            connect->setCheckForIP(ZVParsedValue::boolValue(text));
    } else if (elementName == "timeServer") {
        if (auto* timeCheck = dynamic_cast<ZVTimeCheckAction*>(&action)) timeCheck->setTimeServerURL(std::move(text));
    } else if (elementName == "ntpOffset") {
        if (auto* timeCheck = dynamic_cast<ZVTimeCheckAction*>(&action))
            timeCheck->setNtpOffet(ZVParsedValue::longLongValue(text));
    } else if (elementName == "timeout") {
        if (auto* timeCheck = dynamic_cast<ZVTimeCheckAction*>(&action))
            timeCheck->setTimeOut(ZVParsedValue::longLongValue(text));
    }
}

void ZVActionParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == "action") {
        if (parsedAction_) {
            if (configuration_) configuration_->addAction(parsedAction_);
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "Finished parsing action %@", parsedAction_);
        } else {
            ZVUtils::TVLLOG(MyTNLogLevelWarning, "Action was not parsed because of unknown type... Just skipped...");
        }
        // Runs for unknown types too; otherwise the parent would not get the events back.
        handBackToParent(parser);
    } else if (parsedAction_) {
        storeSimpleField(elementName);
    }
    // For an ignored action this is the only place the buffer is emptied, so skipped text does not
    // pile up.
    ZVBaseParser::didEndElement(parser, elementName);
}

// Logs only: the half-read action is neither added nor discarded here.
void ZVActionParser::parseErrorOccurred(ZVXMLParser&, const ZVErrorPtr& error) {
    ZVUtils::TVLLOG(MyTNLogLevelError, "Error occured during parsing: %@", error);
}
