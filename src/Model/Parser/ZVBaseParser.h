#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Model/Parser/ZVXMLParser.h"
#include "Model/ZVModelObject.h"
#include "Utils/ZVError.h"

// Base of every document reader. The XML parser sends each event to one reader, its delegate.
// A reader that meets the start tag of an element it has a child reader for hands the sub-tree
// over: the child becomes the delegate and receives that same start tag again, and at its own
// end tag it stores its model object into its base object and hands control back to its parent.
//
// Text: character data is appended to `currentString` (absent until the first character data
// arrives) and the buffer is emptied at every end tag this reader receives, after the reader's
// own end handling has read it. Text is taken as read, not trimmed. Subclasses that override
// didEndElement must finish by calling ZVBaseParser::didEndElement.
//
// A name without a child reader is transparent: this reader stays the delegate and sees the
// element's content as if it stood directly in its own element. A child reader that does not fit
// its base object (acceptsBaseObject() false) is replaced by a reader that skips the element and
// everything inside it, so reading goes on after its end tag as if it were absent.
class ZVBaseParser {
public:
    // The root reader: no parent, no base object.
    ZVBaseParser() = default;
    // A child reader: keeps the parent without owning it, owns the base object.
    ZVBaseParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);
    virtual ~ZVBaseParser();
    ZVBaseParser(const ZVBaseParser&) = delete;
    ZVBaseParser& operator=(const ZVBaseParser&) = delete;

    // ---- events from the XML parser ----
    virtual void didStartDocument(ZVXMLParser& parser);
    virtual void didEndDocument(ZVXMLParser& parser);
    virtual void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                 const ZVXMLAttributes& attributes);
    // Empties currentString.
    virtual void didEndElement(ZVXMLParser& parser, std::string_view elementName);
    virtual void foundCharacters(ZVXMLParser& parser, std::string_view text);
    virtual void parseErrorOccurred(ZVXMLParser& parser, const ZVErrorPtr& error);

    // Whether this reader can store its result into its base object. Readers whose base object
    // must be of a certain kind override this; a reader that answers false is never handed over to.
    virtual bool acceptsBaseObject() const { return true; }

    // ---- accessors ----
    const std::optional<std::string>& currentString() const { return currentString_; }
    ZVBaseParser* parentDelegate() const { return parentDelegate_; }
    const std::shared_ptr<ZVBaseParser>& currentChildDelegate() const { return currentChildDelegate_; }
    void setCurrentChildDelegate(std::shared_ptr<ZVBaseParser> child) { currentChildDelegate_ = std::move(child); }
    const std::shared_ptr<ZVModelObject>& baseObject() const { return baseObject_; }

    // The base object as a given kind, or null when it is of another kind. The reader owns the
    // base object, so the pointer is good while the reader lives.
    template <class T>
    T* baseObjectAs() const {
        return dynamic_cast<T*>(baseObject_.get());
    }

protected:
    // Hand-over: when `child` is not null it becomes currentChildDelegate and the parser's delegate
    // and receives this start tag; true then. A child that does not accept its base object is
    // swapped for a skipping reader (still true: the element is consumed). Null `child`: false,
    // nothing changes, the element is transparent.
    bool handOverToChild(ZVXMLParser& parser, std::shared_ptr<ZVBaseParser> child, std::string_view elementName,
                         const ZVXMLAttributes& attributes);

    // Gives the events back to the parent reader (to nobody for a reader without parent).
    void handBackToParent(ZVXMLParser& parser);

    // A new child reader of kind R with this reader as parent.
    template <class R>
    std::shared_ptr<ZVBaseParser> makeChild(std::shared_ptr<ZVModelObject> baseObject) {
        return std::make_shared<R>(this, std::move(baseObject));
    }

    // A child that ignores the element it is handed and everything inside it; for lookups that
    // know an element but refuse it where it stands.
    std::shared_ptr<ZVBaseParser> skippingChild();

    // The buffered text, handed over to a model field that keeps it (no copy): the buffer is
    // then nil, as the base end behaviour leaves it anyway. For a reader's end handling.
    std::optional<std::string> takeCurrentString() { return std::exchange(currentString_, std::nullopt); }

    // Replaces the buffer (for readers that consume text early); rarely needed.
    void setCurrentString(std::optional<std::string> text) { currentString_ = std::move(text); }

private:
    std::optional<std::string> currentString_;
    ZVBaseParser* parentDelegate_ = nullptr;
    std::shared_ptr<ZVBaseParser> currentChildDelegate_;
    std::shared_ptr<ZVModelObject> baseObject_;
};
