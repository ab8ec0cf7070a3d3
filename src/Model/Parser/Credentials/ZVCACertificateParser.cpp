/*
 * Reuses the general certificate reader for the fields and adds one step at the end of the
 * element, which is to append the result to the enrollment.
 */
#include "Model/Parser/Credentials/ZVCACertificateParser.h"

#include "Model/Credentials/ZVTLSEnrollment.h"

bool ZVCACertificateParser::acceptsBaseObject() const {
    return baseObjectAs<ZVTLSEnrollment>() != nullptr;
}

void ZVCACertificateParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // The base class handles the end tag first, and parsedCertificate() is asked for its result
    // only afterwards.
    ZVCertificateParser::didEndElement(parser, elementName);
    if (elementName == ZVCertificateElementName) {
        if (auto enrollment = baseObjectAs<ZVTLSEnrollment>()) enrollment->addCertificate(parsedCertificate());
    }
}
