#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVSSID;

inline constexpr const char* ZVSSIDElementName = "SSID";

// Reads one "SSID" of a Wi-Fi profile and appends it to the profile's networks at its end tag.
class ZVSSIDParser : public ZVBaseParser {
public:
    ZVSSIDParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVSSID>& parsedSSID() const { return ssid_; }

private:
    std::shared_ptr<ZVSSID> ssid_;
};
