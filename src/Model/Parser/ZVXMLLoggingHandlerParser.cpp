/*
 * Picks the reporting handler whose type suits the running system and fills a ZVReportingDetails
 * from its children. A matching start tag sets a flag, and end tags store values only while it is
 * set. The end of that handler, or of the reporting element if none matched, passes the details to
 * the configuration and hands back.
 */
#include "Model/Parser/ZVXMLLoggingHandlerParser.h"

#include "Model/Parser/ZVParsedValue.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVReportingDetails.h"
#include "Utils/ZVUtils.h"

namespace {

// Versions 10.0 to 10.6 want type 0 and all others type 2, so 10.7 and 11.0 both give 2.
int wantedHandlerType() {
    return ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() < 7 ? 0 : 2;
}

}  // namespace

bool ZVXMLLoggingHandlerParser::acceptsBaseObject() const {
    return baseObjectAs<ZVConfiguration>() != nullptr;
}

void ZVXMLLoggingHandlerParser::didStartElement(ZVXMLParser&, std::string_view elementName,
                                                const ZVXMLAttributes& attributes) {
    if (elementName != "handler") return;
    auto type = attributes.find("type");
    // A missing type, or one that does not start with a number, counts as 0.
    int handlerType = type == attributes.end() ? 0 : ZVParsedValue::intValue(type->second);
    if (handlerType == wantedHandlerType()) insideMatchingHandler_ = true;
}

void ZVXMLLoggingHandlerParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (insideMatchingHandler_) {
        if (!reportingDetails_) reportingDetails_ = std::make_shared<ZVReportingDetails>();
        auto& details = *reportingDetails_;
        auto text = takeCurrentString();
        if (elementName == "enable") details.setEnableReporting(ZVParsedValue::boolValue(text));
        else if (elementName == "reportUserIdentity") details.setReportUserIdentity(ZVParsedValue::boolValue(text));
        else if (elementName == "server") details.setServer(std::move(text));
        else if (elementName == "service") details.setAddress(std::move(text));
        else if (elementName == "useSSL") details.setUseSSL(ZVParsedValue::boolValue(text));
        else if (elementName == "reportIP") details.setReportIP(ZVParsedValue::boolValue(text));
    }
    if (elementName == "reporting" || (elementName == "handler" && insideMatchingHandler_)) {
        // If no handler matched, no details were made and the setter receives null.
        if (auto config = baseObjectAs<ZVConfiguration>()) config->setReportingDetails(reportingDetails_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
