#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVDeviceMatch;
class ZVDeviceMatchReceiver;

inline constexpr char ZVDeviceMatchElementName[] = "deviceMatch";
inline constexpr char ZVDeviceMatchAttributeElementName[] = "deviceMatchAttribute";
inline constexpr char ZVDeviceMatchAttrAttributeElementName[] = "attribute";
inline constexpr char ZVDeviceMatchAttrOperatorElementName[] = "operator";
inline constexpr char ZVDeviceMatchAttrValueElementName[] = "value";

// Reads "deviceMatch" into a ZVDeviceMatch and hands it to its base object, which must take
// device matches (an action or a language resource: ZVDeviceMatchReceiver).
class ZVDeviceMatchParser : public ZVBaseParser {
public:
    ZVDeviceMatchParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    std::shared_ptr<ZVDeviceMatch> parsedMatch_;
    ZVDeviceMatchReceiver* receiver_;  // the base object as what it must be, or null
};
