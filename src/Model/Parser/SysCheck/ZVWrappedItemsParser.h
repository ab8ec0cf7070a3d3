#pragma once
#include <memory>
#include <string>

#include "Model/Parser/ZVBaseParser.h"

// Base of the system-check readers that are made at the first item of a wrapper element
// ("Antivirus" inside "Antiviruses", "remediationAction" inside "remediationActions"): they read
// every item that follows and store their object at the wrapper's end tag.
//
// When the items stand without their wrapper, no wrapper end tag ever comes. Rather than swallow
// the rest of the document, the reader then stops at the end tag of the element that encloses the
// items: it stores nothing, gives control back and passes that end tag on to its parent, so the
// enclosing element still closes normally.
class ZVWrappedItemsParser : public ZVBaseParser {
public:
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) final;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) final;

protected:
    ZVWrappedItemsParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject,
                         std::string wrapperElementName);

    // Every start tag the reader receives, its first item's included.
    virtual void itemStartElement(std::string_view elementName, const ZVXMLAttributes& attributes);
    // Every end tag inside the items, with the text buffered for it.
    virtual void itemEndElement(std::string_view elementName, const std::optional<std::string>& text) = 0;
    // At the wrapper's end tag.
    virtual void storeIntoBaseObject() = 0;

private:
    std::string wrapperElementName_;
    int depth_ = 0;  // elements opened since the reader was made and not yet closed
};
