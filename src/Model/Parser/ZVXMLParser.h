#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utils/ZVError.h"

class ZVBaseParser;

// Attribute name -> value of one start tag, entities decoded, names as written, in document
// order (a tag never repeats a name). Read like a map: find(), end(), iteration over
// {first, second}. The view belongs to the parser and is valid during the start-tag event only;
// a reader copies what it keeps. Its strings are reused from tag to tag, so handing attributes
// over costs no allocation per tag.
class ZVXMLAttributes {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = const value_type*;
    using iterator = const_iterator;

    const_iterator begin() const { return entries_.data(); }
    const_iterator end() const { return entries_.data() + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    const_iterator find(std::string_view name) const;
    size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
    bool contains(std::string_view name) const { return find(name) != end(); }

private:
    friend class ZVXMLParser;
    // Replaces the contents with expat's NULL-terminated name/value array.
    void assign(const char** pairs);

    std::vector<value_type> entries_;
    size_t count_ = 0;
};

// The event-driven XML parser the document readers sit on (over expat). Events go to one
// delegate, which a reader may replace between two events. The document bytes are parsed as
// they were read (their own encoding declaration applies); namespaces are not processed; CDATA
// sections never reach the delegate; one fatal error is reported once and ends the parse.
//
// Expat parses from a buffer of its own: parse() copies the whole document into it at once and
// makes one last call (fed in pieces, expat would count lines and columns over every piece, one
// more pass over the whole text; after a single last call it does so only when an error asks).
// A document given as a string the caller keeps is copied from where it is (it must outlive the
// start of parse()); one handed over as a temporary is moved in and let go as soon as expat has
// its copy, before the first element reaches the readers, so the text is held once while they
// build the model.
//
// A hostile document cannot reach outside itself: an external entity declaration stops the
// parse with an error before anything is loaded, and expat's amplification limits stay on, so
// nested internal entities that would blow up fail the parse quickly.
class ZVXMLParser {
public:
    static constexpr const char* ZVXMLParserErrorDomain = "ZVXMLParserErrorDomain";

    explicit ZVXMLParser(const std::string& data) : data_(data) {}
    explicit ZVXMLParser(std::string&& data) : owned_(std::move(data)), data_(owned_) {}
    ~ZVXMLParser();
    ZVXMLParser(const ZVXMLParser&) = delete;
    ZVXMLParser& operator=(const ZVXMLParser&) = delete;

    // Not owned: a reader is kept alive by its parent reader (the root by the caller).
    void setDelegate(ZVBaseParser* delegate) { delegate_ = delegate; }
    ZVBaseParser* delegate() const { return delegate_; }

    // Runs the whole parse; true on success. Can be run once.
    bool parse();
    // The error that ended a failed parse (null after success).
    ZVErrorPtr parserError() const { return error_; }

private:
    struct Callbacks;

    std::string owned_;  // only for a document handed over as a temporary; emptied once expat has it
    std::string_view data_;
    ZVBaseParser* delegate_ = nullptr;
    ZVErrorPtr error_;
    bool inCDATA_ = false;
    bool parsed_ = false;
    std::string refusal_;  // why the parser stopped itself, when it did
    // Reused for every tag, so the readers get attributes without an allocation per tag. Element
    // names reach them as views of expat's own text, valid during the event.
    ZVXMLAttributes attributes_;
};
