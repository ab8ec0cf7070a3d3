/*
 * Reads the alias, fingerprint and data of a pinned certificate, each at its own end tag, into one
 * object. The closing "certificate" tag passes that object to the pinning settings and then
 * returns control to the parent.
 */
#include "Model/Parser/Credentials/ZVPinningCertificateParser.h"

#include "Model/Credentials/ZVCertificatePinning.h"
#include "Model/Credentials/ZVPinningCertificate.h"

ZVPinningCertificateParser::ZVPinningCertificateParser(ZVBaseParser* parentDelegate,
                                                       std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)) {}

bool ZVPinningCertificateParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCertificatePinning>() != nullptr;
}

void ZVPinningCertificateParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Created at the first end tag of whatever name, so an empty "certificate" still hands over an
    // object, just without alias, fingerprint or data.
    if (!parsedCertificate_) parsedCertificate_ = std::make_shared<ZVPinningCertificate>();
    auto text = takeCurrentString();
    if (elementName == "alias") {
        parsedCertificate_->setAlias(std::move(text));
    } else if (elementName == "fingerPrint") {
        parsedCertificate_->setFingerPrint(std::move(text));
    } else if (elementName == "data") {
        parsedCertificate_->setData(std::move(text));
    } else if (elementName == ZVPinnedCertificateElementName) {
        // This is a setter and not an append, unlike the certificates of a TLS enrollment, so it
        // is called once more for each further "certificate".
        if (auto pinning = baseObjectAs<ZVCertificatePinning>()) pinning->setPinningCertificate(parsedCertificate_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
