#pragma once
#include "Model/Parser/ZVBaseParser.h"

// Consumes one element with everything inside it (depth counted) and then hands back to its
// parent without storing anything. Its text stays its own: the enclosing reader's buffer is
// neither fed nor emptied by the skipped sub-tree.
class ZVSkippingParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    int depth_ = 0;
};
