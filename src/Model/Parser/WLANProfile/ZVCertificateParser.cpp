/*
 * Collects the fields of one certificate element at their end tags and, at the element's own end
 * tag, attaches the finished object to whichever owner it was opened in.
 */
#include "Model/Parser/WLANProfile/ZVCertificateParser.h"

#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Parser/WLANProfile/ZVCertificateFieldReading.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVEAP.h"

bool ZVCertificateParser::acceptsBaseObject() const {
    return baseObjectAs<ZVAddCertificateAction>() || baseObjectAs<ZVEAP>();
}

void ZVCertificateParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Made at the first end tag, so even an empty element yields a new (empty) certificate.
    if (!certificate_) certificate_ = std::make_shared<ZVCertificate>();
    if (elementName == ZVCertificateElementName) {
        storeIntoBaseObject();
        handBackToParent(parser);
    } else {
        // Taking the text also empties the buffer, so it cannot run on into the next field.
        ZVReadCertificateField(*certificate_, elementName, takeCurrentString());
    }
    ZVBaseParser::didEndElement(parser, elementName);
}

void ZVCertificateParser::storeIntoBaseObject() {
    // acceptsBaseObject admits just these two kinds, so a reader that was handed control finds one
    // matching branch.
    if (auto action = baseObjectAs<ZVAddCertificateAction>()) action->setCertificate(certificate_);
    else if (auto eap = baseObjectAs<ZVEAP>()) eap->addCertificate(certificate_);
}
