/*
 * Declares the reader that gathers a pinning type and a pinned certificate into one object, which
 * reaches the credentials only at the closing tag.
 */
#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCertificatePinning;

// Reads "certificatePinning" (base object: the ZVCredentials).
class ZVCertificatePinningParser : public ZVBaseParser {
public:
    ZVCertificatePinningParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

private:
    // Null until the "certificatePinning" start tag, which is also how the other methods know
    // whether they are inside the element.
    std::shared_ptr<ZVCertificatePinning> parsedPinning_;
};
