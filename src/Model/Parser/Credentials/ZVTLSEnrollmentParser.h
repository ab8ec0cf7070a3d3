#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVTLSEnrollment;

// Reads "TLSEnrollment" (base object: the ZVCredentials). The enrollment exists from the
// reader's creation, so every "certificate" of the sub-tree, the first included, is kept.
class ZVTLSEnrollmentParser : public ZVBaseParser {
public:
    ZVTLSEnrollmentParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

private:
    std::shared_ptr<ZVTLSEnrollment> parsedEnrollment_;
};
