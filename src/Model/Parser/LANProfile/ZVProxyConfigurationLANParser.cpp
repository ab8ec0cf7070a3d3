/*
 * Collects the proxy settings of a wired profile in one object that its end tags share, then gives
 * that object to the profile.
 */
#include "Model/Parser/LANProfile/ZVProxyConfigurationLANParser.h"

#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/LANProfile/ZVProxyConfigurationLAN.h"
#include "Model/Parser/ZVParsedValue.h"

bool ZVProxyConfigurationLANParser::acceptsBaseObject() const { return baseObjectAs<ZVLANProfile>() != nullptr; }

void ZVProxyConfigurationLANParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Made at the first end tag, so even an empty element yields a new (empty) object.
    if (!proxy_) proxy_ = std::make_shared<ZVProxyConfigurationLAN>();
    // Taken before the name is compared. The server goes on as the optional text itself, while the
    // port and the switches pass through the converters, which also receive an element without
    // text as no value.
    auto text = takeCurrentString();
    if (elementName == "automaticallyDetectSettings") proxy_->setAutomaticallyDetectSettingsLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "useAutomaticConfigurationScript") proxy_->setUseAutomaticConfigurationScriptLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "useProxyServer") proxy_->setUseProxyServerLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "proxyServer") proxy_->setProxyServerLAN(std::move(text));
    else if (elementName == "proxyServerPort") proxy_->setProxyPortLAN(ZVParsedValue::intValue(text));
    else if (elementName == ZVProxyConfigurationLANElementName) {
        // proxy_ cannot be null here, because the top of this method makes it.
        if (auto profile = baseObjectAs<ZVLANProfile>()) profile->setProxyConfigurationLAN(proxy_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
