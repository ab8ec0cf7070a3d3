/*
 * Counts tags up and down and hands back when the outermost closes: a holding b runs 1, 2, 1, 0.
 */
#include "Model/Parser/ZVSkippingParser.h"

void ZVSkippingParser::didStartElement(ZVXMLParser&, std::string_view, const ZVXMLAttributes&) {
    ++depth_;
}

void ZVSkippingParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (--depth_ <= 0) handBackToParent(parser);
    ZVBaseParser::didEndElement(parser, elementName);
}
