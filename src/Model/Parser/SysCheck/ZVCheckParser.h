#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCheck;

inline constexpr const char* ZVCheckElementName = "check";
inline constexpr const char* ZVCheckAllowSkippingElementName = "allowSkipping";

// Reads a "check" into a new ZVCheck and sets it as its system check's check at the end tag.
// "Antivirus" and "remediationAction" go to their own readers.
class ZVCheckParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

    const std::shared_ptr<ZVCheck>& parsedCheck() const { return check_; }

private:
    std::shared_ptr<ZVCheck> check_;
};
