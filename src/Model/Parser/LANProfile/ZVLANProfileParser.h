#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVLANProfile;

inline constexpr const char* ZVLANProfileElementName = "LANProfile";

// Reads a "LANProfile" into a new ZVLANProfile and stores it into its add-wired-profile action
// with setLanProfile at the element's end tag. "LAN", "EAP" and "proxyConfiguration" anywhere
// inside go to their own readers; the simple children have the Wi-Fi profile's names.
class ZVLANProfileParser : public ZVBaseParser {
public:
    ZVLANProfileParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // The child reader for an element name inside the profile, or null.
    std::shared_ptr<ZVBaseParser> parserForElementName(std::string_view elementName);

    const std::shared_ptr<ZVLANProfile>& parsedProfile() const { return profile_; }

private:
    std::shared_ptr<ZVLANProfile> profile_;
};
