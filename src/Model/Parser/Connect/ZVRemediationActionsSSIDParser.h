#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVRemediationActionSSID;

inline constexpr const char* ZVRemediationActionSSIDElementName = "SSID";

// Reads one fall-back network name: the element's text exactly as read (nil for an empty
// element), appended to its remediation action at the end tag.
class ZVRemediationActionsSSIDParser : public ZVBaseParser {
public:
    ZVRemediationActionsSSIDParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVRemediationActionSSID>& parsedObject() const { return parsedObject_; }

private:
    std::shared_ptr<ZVRemediationActionSSID> parsedObject_;
};
