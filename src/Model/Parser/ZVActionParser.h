#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVAction;
class ZVConfiguration;

// Reads one "action" (base object: the ZVConfiguration): the fields common to all actions, the
// simple fields of the action's own kind, and the sub-trees its kind accepts. An action whose
// type has no class is not made and its content is skipped.
class ZVActionParser : public ZVBaseParser {
public:
    ZVActionParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;
    void parseErrorOccurred(ZVXMLParser& parser, const ZVErrorPtr& error) override;

    // The child reader for an element inside this action: null for names without a reader
    // (transparent); a skipping reader for a known element this action's kind does not accept.
    std::shared_ptr<ZVBaseParser> parserForElement(std::string_view elementName);

private:
    void storeSimpleField(std::string_view elementName);

    std::shared_ptr<ZVAction> parsedAction_;
    ZVConfiguration* configuration_;  // the base object as what it must be, or null
};
