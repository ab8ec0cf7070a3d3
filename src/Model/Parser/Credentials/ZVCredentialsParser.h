/*
 * Declares the reader for a single credentials entry, which keeps the entry to itself while its
 * fields and nested elements are read and gives it to the action when the element closes.
 */
#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVCredentials;

// Reads one "credentials" entry of a credentials action (base object: a ZVCredentialsAction).
class ZVCredentialsParser : public ZVBaseParser {
public:
    ZVCredentialsParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, const std::string& elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, const std::string& elementName) override;

    std::shared_ptr<ZVBaseParser> parserForElement(const std::string& elementName);

private:
    // Null until the "credentials" start tag; from then on it is also the base object of the child
    // readers.
    std::shared_ptr<ZVCredentials> parsedCredentials_;
};
