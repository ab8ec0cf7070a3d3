/*
 * Declares the reader for a pinned certificate together with its element name, which the pinning
 * reader also uses to choose this child.
 */
#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVPinningCertificate;

inline constexpr char ZVPinnedCertificateElementName[] = "certificate";

// Reads the "certificate" inside "certificatePinning" (base object: the ZVCertificatePinning).
class ZVPinningCertificateParser : public ZVBaseParser {
public:
    ZVPinningCertificateParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    // Null until the first end tag arrives in didEndElement.
    std::shared_ptr<ZVPinningCertificate> parsedCertificate_;
};
