#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVRemediationAction;

inline constexpr const char* ZVRemediationActionElementName = "remediationAction";

// Reads one "remediationAction" of an action: a list of fall-back networks. Only a connect action
// keeps it, and it is appended to that action's list at the start tag (so the list follows
// document order of the start tags). In an action of another kind the element is still read, into
// an object that is dropped with the reader.
class ZVRemediationActionsParser : public ZVBaseParser {
public:
    ZVRemediationActionsParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    // The child reader for an element name inside "remediationAction" ("SSID"), or null.
    std::shared_ptr<ZVBaseParser> parserForElementName(std::string_view elementName);

    const std::shared_ptr<ZVRemediationAction>& parsedMatch() const { return parsedMatch_; }

private:
    std::shared_ptr<ZVRemediationAction> parsedMatch_;
};
