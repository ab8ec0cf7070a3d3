#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVSysCheck;

// Reads one "offline" system check and appends it to its system-check action with addSysChecks
// at the element's end tag; "check" goes to its own reader.
class ZVSysCheckParser : public ZVBaseParser {
public:
    ZVSysCheckParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

    const std::shared_ptr<ZVSysCheck>& parsedSysCheck() const { return sysCheck_; }

private:
    std::shared_ptr<ZVSysCheck> sysCheck_;
};
