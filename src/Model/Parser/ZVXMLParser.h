#pragma once
#include <map>
#include <string>
#include <string_view>

#include "Utils/ZVError.h"

class ZVBaseParser;

// Attribute name -> value of one start tag, entities decoded, names as written.
using ZVXMLAttributes = std::map<std::string, std::string>;

// The event-driven XML parser the document readers sit on (over expat). Events go to one
// delegate, which a reader may replace between two events. The document bytes are parsed as
// they were read (their own encoding declaration applies); namespaces are not processed; CDATA
// sections never reach the delegate; one fatal error is reported once and ends the parse.
//
// A hostile document cannot reach outside itself: an external entity declaration stops the
// parse with an error before anything is loaded, and expat's amplification limits stay on, so
// nested internal entities that would blow up fail the parse quickly.
class ZVXMLParser {
public:
    static constexpr const char* ZVXMLParserErrorDomain = "ZVXMLParserErrorDomain";

    explicit ZVXMLParser(std::string data);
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

    std::string data_;
    ZVBaseParser* delegate_ = nullptr;
    ZVErrorPtr error_;
    bool inCDATA_ = false;
    bool parsed_ = false;
    std::string refusal_;  // why the parser stopped itself, when it did
};
