#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVEAPLAN;

inline constexpr const char* ZVEAPLANElementName = "EAP";

// Reads the "EAP" block of a wired profile; its "certificate" elements go to wired certificate
// readers. Unlike the Wi-Fi block it has no "useRegex", "matchText" or "replaceText". Stores the
// block into the profile with setEapLAN at its end tag.
class ZVEAPParserLAN : public ZVBaseParser {
public:
    ZVEAPParserLAN(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVEAPLAN>& parsedEAP() const { return eap_; }

private:
    std::shared_ptr<ZVEAPLAN> eap_;
};
