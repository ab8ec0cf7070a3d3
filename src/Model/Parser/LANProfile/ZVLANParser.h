#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVLAN;

inline constexpr const char* ZVLANElementName = "LAN";

// Reads one "LAN" of a wired profile and appends it to the profile's networks at its end tag.
class ZVLANParser : public ZVBaseParser {
public:
    ZVLANParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVLAN>& parsedLAN() const { return lan_; }

private:
    std::shared_ptr<ZVLAN> lan_;
};
