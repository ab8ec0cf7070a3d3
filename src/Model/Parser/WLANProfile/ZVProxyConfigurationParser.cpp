/*
 * Gathers the proxy settings found under one element and attaches them to the profile or action
 * that encloses it. Each end tag sets at most one field, and the element's own end tag stores the
 * object and returns the events to the parent. Fields that do not appear keep whatever the new
 * object starts with.
 */
#include "Model/Parser/WLANProfile/ZVProxyConfigurationParser.h"

#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Model/WLANProfile/ZVWLANProfile.h"

bool ZVProxyConfigurationParser::acceptsBaseObject() const {
    return baseObjectAs<ZVWLANProfile>() || baseObjectAs<ZVProxyConfigurationAction>();
}

void ZVProxyConfigurationParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Made at the first end tag, so even an empty element yields a new (empty) object.
    if (!proxy_) proxy_ = std::make_shared<ZVProxyConfiguration>();
    // Taken for every end tag, known or not, so the text of an unknown element is dropped rather
    // than joined to the next field.
    auto text = takeCurrentString();
    if (elementName == "automaticallyDetectSettings") proxy_->setAutomaticallyDetectSettings(ZVParsedValue::boolValue(text));
    else if (elementName == "useAutomaticConfigurationScript") proxy_->setUseAutomaticConfigurationScript(ZVParsedValue::boolValue(text));
    else if (elementName == "useProxyServer") proxy_->setUseProxyServer(ZVParsedValue::boolValue(text));
    else if (elementName == "proxyServer") proxy_->setProxyServer(std::move(text));
    else if (elementName == "proxyServerPort") proxy_->setProxyPort(ZVParsedValue::intValue(text));
    else if (elementName == ZVProxyConfigurationElementName) {
        storeIntoBaseObject();
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}

void ZVProxyConfigurationParser::storeIntoBaseObject() {
    if (auto profile = baseObjectAs<ZVWLANProfile>()) profile->setProxyConfiguration(proxy_);
    else if (auto action = baseObjectAs<ZVProxyConfigurationAction>()) action->setProxyConfiguration(proxy_);
}
