#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVProxyConfigurationLAN;

inline constexpr const char* ZVProxyConfigurationLANElementName = "proxyConfiguration";

// Reads a "proxyConfiguration" of a wired profile and stores it with setProxyConfigurationLAN at
// its end tag.
class ZVProxyConfigurationLANParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // Null until the first end tag the reader receives.
    const std::shared_ptr<ZVProxyConfigurationLAN>& parsedProxyConfiguration() const { return proxy_; }

private:
    std::shared_ptr<ZVProxyConfigurationLAN> proxy_;
};
