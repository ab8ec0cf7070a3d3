#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVReportingDetails;

// Reads "reporting" (base object: the ZVConfiguration), keeping only the first "handler" whose
// type is meant for the running OS: 0 before 10.7, 2 from 10.7 on. It hands back at the end of
// that handler, so whatever follows it inside "reporting" is read by the device-configuration
// reader.
class ZVXMLLoggingHandlerParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    bool insideMatchingHandler_ = false;
    std::shared_ptr<ZVReportingDetails> reportingDetails_;
};
