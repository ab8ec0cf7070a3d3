#pragma once
#include <memory>

#include "Model/Parser/SysCheck/ZVWrappedItemsParser.h"

class ZVRemediationActionSysCheck;

inline constexpr const char* ZVCheckRemediationActionElementName = "remediationAction";

// Reads the "remediationAction" entries of one "remediationActions" element into one
// ZVRemediationActionSysCheck: every type in order, the last "url" and "message". Sets it as the
// check's remediation at "</remediationActions>".
class ZVRemediationActionParserSysCheck : public ZVWrappedItemsParser {
public:
    ZVRemediationActionParserSysCheck(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;

    const std::shared_ptr<ZVRemediationActionSysCheck>& parsedRemediationAction() const { return remediation_; }

protected:
    void itemStartElement(std::string_view elementName, const ZVXMLAttributes& attributes) override;
    void itemEndElement(std::string_view elementName, const std::optional<std::string>& text) override;
    void storeIntoBaseObject() override;

private:
    std::shared_ptr<ZVRemediationActionSysCheck> remediation_;
};
