/*
 * Counts open elements to find where a run of items ends, and leaves the meaning of the items to
 * the hooks of the derived readers.
 */
#include "Model/Parser/SysCheck/ZVWrappedItemsParser.h"

ZVWrappedItemsParser::ZVWrappedItemsParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject,
                                           std::string wrapperElementName)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), wrapperElementName_(std::move(wrapperElementName)) {}

void ZVWrappedItemsParser::itemStartElement(std::string_view, const ZVXMLAttributes&) {}

void ZVWrappedItemsParser::didStartElement(ZVXMLParser&, std::string_view elementName,
                                           const ZVXMLAttributes& attributes) {
    ++depth_;
    itemStartElement(elementName, attributes);
}

void ZVWrappedItemsParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    --depth_;
    // Must precede the depth test: the wrapper opened before this reader took over, so its end
    // also brings the count below zero.
    if (elementName == wrapperElementName_) {
        storeIntoBaseObject();
        handBackToParent(parser);
    } else if (depth_ < 0) {
        // The enclosing element ends: the items had no wrapper.
        handBackToParent(parser);
        // Nothing is stored on this path. The parent still needs the tag to finish its own
        // element, as ZVCheckParser does with "check".
        if (ZVBaseParser* parent = parentDelegate()) parent->didEndElement(parser, elementName);
    } else {
        itemEndElement(elementName, currentString());
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
