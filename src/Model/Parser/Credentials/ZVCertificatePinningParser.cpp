/*
 * Builds the pinning settings of one credentials entry. The start tag of "certificatePinning"
 * creates the object, and until then other elements are ignored. Its "type" is read here, its
 * "certificate" by a child reader that gets the new object as base object, and the end tag stores
 * the result in the credentials before control returns to the parent.
 */
#include "Model/Parser/Credentials/ZVCertificatePinningParser.h"

#include "Model/Credentials/ZVCertificatePinning.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Parser/Credentials/ZVPinningCertificateParser.h"
#include "Model/Parser/ZVParsedValue.h"

ZVCertificatePinningParser::ZVCertificatePinningParser(ZVBaseParser* parentDelegate,
                                                       std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)) {}

bool ZVCertificatePinningParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCredentials>() != nullptr;
}

void ZVCertificatePinningParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                                 const ZVXMLAttributes& attributes) {
    if (elementName == "certificatePinning") {
        parsedPinning_ = std::make_shared<ZVCertificatePinning>();
        return;
    }
    // The child reader needs the pinning object as its base object, so no child is made before
    // that object exists.
    if (!parsedPinning_) return;
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

// Gives null for every name but the certificate's, "type" included, whose text didEndElement reads
// in this class.
std::shared_ptr<ZVBaseParser> ZVCertificatePinningParser::parserForElement(std::string_view elementName) {
    if (elementName == ZVPinnedCertificateElementName) return makeChild<ZVPinningCertificateParser>(parsedPinning_);
    return nullptr;
}

void ZVCertificatePinningParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (elementName == "type" && parsedPinning_) {
        parsedPinning_->setType(ZVParsedValue::intValue(currentString()));
    } else if (elementName == "certificatePinning") {
        // Both pointers are tested because the object is missing if the start tag never came
        // through didStartElement; control goes back to the parent in either case.
        if (auto credentials = baseObjectAs<ZVCredentials>(); credentials && parsedPinning_)
            credentials->setCertificatePinning(parsedPinning_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
