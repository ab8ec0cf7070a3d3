#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVProxyConfiguration;

inline constexpr const char* ZVProxyConfigurationElementName = "proxyConfiguration";

// Reads a "proxyConfiguration" into a new ZVProxyConfiguration and stores it with
// setProxyConfiguration into a Wi-Fi profile or a proxy action at its end tag.
class ZVProxyConfigurationParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // Null until the first end tag the reader receives.
    const std::shared_ptr<ZVProxyConfiguration>& parsedProxyConfiguration() const { return proxy_; }

private:
    void storeIntoBaseObject();

    std::shared_ptr<ZVProxyConfiguration> proxy_;
};
