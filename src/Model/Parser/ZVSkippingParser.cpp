#include "Model/Parser/ZVSkippingParser.h"

void ZVSkippingParser::didStartElement(ZVXMLParser&, const std::string&, const ZVXMLAttributes&) {
    ++depth_;
}

void ZVSkippingParser::didEndElement(ZVXMLParser& parser, const std::string& elementName) {
    if (--depth_ <= 0) handBackToParent(parser);
    ZVBaseParser::didEndElement(parser, elementName);
}
