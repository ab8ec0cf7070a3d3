/*
 * Declares the reader that collects an action's pre-authentication settings and sets them on the
 * action when the element ends.
 */
#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVPreAuth;

// Reads "preAuth" (base object: any action).
class ZVPreAuthParser : public ZVBaseParser {
public:
    ZVPreAuthParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    std::shared_ptr<ZVPreAuth> parsedPreAuth_;
};
