#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVEAP;

inline constexpr const char* ZVEAPElementName = "EAP";

// Reads the "EAP" block of a Wi-Fi profile; its "certificate" elements go to certificate readers.
// Stores the block into the profile with setEap at its end tag.
class ZVEAPParser : public ZVBaseParser {
public:
    ZVEAPParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVEAP>& parsedEAP() const { return eap_; }

private:
    std::shared_ptr<ZVEAP> eap_;
};
