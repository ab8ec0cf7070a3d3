#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCertificate;

inline constexpr const char* ZVCertificateElementName = "certificate";

// Reads a "certificate" into a new ZVCertificate. At its end tag it stores it with setCertificate
// into an add-certificate action, or appends it with addCertificate to an EAP block or a TLS
// enrollment. Anywhere else (for example directly in a Firefox-certificate action) it is not
// made at all, and the element is skipped.
class ZVCertificateParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // Null until the first end tag the reader receives.
    const std::shared_ptr<ZVCertificate>& parsedCertificate() const { return certificate_; }

private:
    void storeIntoBaseObject();

    std::shared_ptr<ZVCertificate> certificate_;
};
