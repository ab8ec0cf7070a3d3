/*
 * Builds a device match as a list of tests. Each "deviceMatchAttribute" start tag appends an empty
 * test, and the end tags of its inner elements fill whichever test is last in the list. The
 * closing "deviceMatch" tag gives the whole match to the receiver and returns control to the
 * parent.
 */
#include "Model/Parser/DeviceMatch/ZVDeviceMatchParser.h"

#include "Model/DeviceMatch/ZVDeviceMatch.h"
#include "Model/DeviceMatch/ZVDeviceMatchAttribute.h"
#include "Model/DeviceMatch/ZVDeviceMatchReceiver.h"

// The base class is constructed before the members, so baseObjectAs can already be used to set
// receiver_. The pointer does not own the receiver.
ZVDeviceMatchParser::ZVDeviceMatchParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)),
      parsedMatch_(std::make_shared<ZVDeviceMatch>()),
      receiver_(baseObjectAs<ZVDeviceMatchReceiver>()) {}

bool ZVDeviceMatchParser::acceptsBaseObject() const {
    return receiver_ != nullptr;
}

void ZVDeviceMatchParser::didStartElement(ZVXMLParser&, std::string_view elementName, const ZVXMLAttributes&) {
    // Appending at the start tag makes the new test the target of the fields that follow: with two
    // tests, the second one's "value" lands in the second entry. The fields may therefore come in
    // either order within a test.
    if (elementName == ZVDeviceMatchAttributeElementName)
        parsedMatch_->addAttribute(std::make_shared<ZVDeviceMatchAttribute>());
}

void ZVDeviceMatchParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    const auto& tests = parsedMatch_->attributes();
    // Null while there is no test, which makes a stray "attribute", "operator" or "value" before
    // the first test have no effect.
    std::shared_ptr<ZVDeviceMatchAttribute> last = tests.empty() ? nullptr : tests.back();
    if (elementName == ZVDeviceMatchAttrAttributeElementName) {
        if (last) last->setAttr(ZVDeviceMatchAttribute::attributeWithString(currentString()));
    } else if (elementName == ZVDeviceMatchAttrOperatorElementName) {
        if (last) last->setMatchOperator(ZVDeviceMatchAttribute::operatorWithString(currentString()));
    } else if (elementName == ZVDeviceMatchAttrValueElementName) {
        if (last) last->setValue(takeCurrentString());
    } else if (elementName == ZVDeviceMatchElementName) {
        if (receiver_) receiver_->addDeviceMatch(parsedMatch_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
