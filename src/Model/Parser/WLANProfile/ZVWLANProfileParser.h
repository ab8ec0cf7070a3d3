#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVWLANProfile;

inline constexpr const char* ZVWLANProfileElementName = "WLANProfile";

// Reads a "WLANProfile" into a new ZVWLANProfile and stores it into its add-Wi-Fi-profile action
// with setWlanProfile at the element's end tag. "SSID", "EAP" and "proxyConfiguration" anywhere
// inside go to their own readers.
class ZVWLANProfileParser : public ZVBaseParser {
public:
    ZVWLANProfileParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // The child reader for an element name inside the profile, or null.
    std::shared_ptr<ZVBaseParser> parserForElementName(std::string_view elementName);

    const std::shared_ptr<ZVWLANProfile>& parsedProfile() const { return profile_; }

private:
    std::shared_ptr<ZVWLANProfile> profile_;
};
