/*
 * Supplies the shared behaviour of the readers: buffering text between end tags, and switching the
 * XML parser's delegate down to a child and back up to the parent.
 */
#include "Model/Parser/ZVBaseParser.h"

#include "Model/Parser/ZVSkippingParser.h"

ZVBaseParser::ZVBaseParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : parentDelegate_(parentDelegate), baseObject_(std::move(baseObject)) {}

ZVBaseParser::~ZVBaseParser() = default;

void ZVBaseParser::didStartDocument(ZVXMLParser&) {}

void ZVBaseParser::didEndDocument(ZVXMLParser&) {}

void ZVBaseParser::didStartElement(ZVXMLParser&, std::string_view, const ZVXMLAttributes&) {}

void ZVBaseParser::didEndElement(ZVXMLParser&, std::string_view) {
    currentString_.reset();
}

void ZVBaseParser::foundCharacters(ZVXMLParser&, std::string_view text) {
    // Text that arrives in pieces is joined: "ab" and then "cd" reads as "abcd".
    if (!currentString_) currentString_.emplace();
    currentString_->append(text);
}

void ZVBaseParser::parseErrorOccurred(ZVXMLParser&, const ZVErrorPtr&) {}

bool ZVBaseParser::handOverToChild(ZVXMLParser& parser, std::shared_ptr<ZVBaseParser> child,
                                   std::string_view elementName, const ZVXMLAttributes& attributes) {
    if (!child) return false;
    // Checked before any event is delivered, so a child that does not fit sees nothing.
    if (!child->acceptsBaseObject()) child = skippingChild();
    // The parser is given a bare pointer, so the child must be owned here first; handing back does
    // not release it, which lets the child finish its end handling.
    currentChildDelegate_ = child;  // releases the previous child, which no longer receives events
    parser.setDelegate(child.get());
    child->didStartElement(parser, elementName, attributes);
    return true;
}

void ZVBaseParser::handBackToParent(ZVXMLParser& parser) {
    parser.setDelegate(parentDelegate_);
}

std::shared_ptr<ZVBaseParser> ZVBaseParser::skippingChild() {
    return std::make_shared<ZVSkippingParser>(this, baseObject_);
}
