#pragma once
#include "Model/Parser/WLANProfile/ZVCertificateParser.h"

// Reads a "certificate" of a TLS enrollment's issuing authority: the same element as any other
// certificate, appended to the enrollment's caCertificates.
class ZVCACertificateParser : public ZVCertificateParser {
public:
    using ZVCertificateParser::ZVCertificateParser;

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;
};
