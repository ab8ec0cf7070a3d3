#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCertificateLAN;

inline constexpr const char* ZVCertificateLANElementName = "certificate";

// Reads a "certificate" of a wired EAP block and appends it with addCertificateLAN at its end tag.
class ZVCertificateParserLAN : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // Null until the first end tag the reader receives.
    const std::shared_ptr<ZVCertificateLAN>& parsedCertificate() const { return certificate_; }

private:
    std::shared_ptr<ZVCertificateLAN> certificate_;
};
