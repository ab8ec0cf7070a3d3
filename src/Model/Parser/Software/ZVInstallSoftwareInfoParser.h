#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVInstallSotwareInfo;

inline constexpr const char* ZVInstallSoftwareInfoElementName = "software";

// Reads a "software" element into a new ZVInstallSotwareInfo and stores it into its
// install-software action with setInstallationInfo at the element's end tag.
class ZVInstallSoftwareInfoParser : public ZVBaseParser {
public:
    using ZVBaseParser::ZVBaseParser;

    bool acceptsBaseObject() const override;
    void didStartElement(ZVXMLParser& parser, std::string_view elementName,
                         const ZVXMLAttributes& attributes) override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

    const std::shared_ptr<ZVInstallSotwareInfo>& parsedInfo() const { return info_; }

private:
    std::shared_ptr<ZVInstallSotwareInfo> info_;
};
