/*
 * Fills a wired certificate one field per end tag and appends it to the EAP block when its own
 * element closes, after which control returns to the parent.
 */
#include "Model/Parser/LANProfile/ZVCertificateParserLAN.h"

#include "Model/LANProfile/ZVCertificateLAN.h"
#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/Parser/WLANProfile/ZVCertificateFieldReading.h"

bool ZVCertificateParserLAN::acceptsBaseObject() const { return baseObjectAs<ZVEAPLAN>() != nullptr; }

void ZVCertificateParserLAN::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Made at the first end tag, so even an empty element yields a new (empty) certificate.
    if (!certificate_) certificate_ = std::make_shared<ZVCertificateLAN>();
    if (elementName == ZVCertificateLANElementName) {
        if (auto eap = baseObjectAs<ZVEAPLAN>()) eap->addCertificateLAN(certificate_);
        handBackToParent(parser);
    } else {
        // Every name but the element's own goes to the shared field reader, together with its
        // text; a new certificate field is therefore supported there and not here.
        ZVReadCertificateField(*certificate_, elementName, takeCurrentString());
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
