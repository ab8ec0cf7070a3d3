#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVResourceString;

// Reads one "string" (its "id" and "text") and appends it to its base object, a
// ZVLanguageResource. A "text" reading "true" or "false" in any case is a switch; a "text"
// without any character data is the switch false.
class ZVResourceStringParser : public ZVBaseParser {
public:
    ZVResourceStringParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    std::shared_ptr<ZVResourceString> parsedString_;
};
