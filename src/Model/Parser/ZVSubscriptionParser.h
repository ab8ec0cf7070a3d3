#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

class ZVSubscription;

// Reads "subscription" (base object: the ZVCloudConfig). The three dates are milliseconds since
// 1970 as text; text that is not a number gives 1 January 1970.
class ZVSubscriptionParser : public ZVBaseParser {
public:
    ZVSubscriptionParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;
    void didEndElement(ZVXMLParser& parser, std::string_view elementName) override;

private:
    std::shared_ptr<ZVSubscription> resultSubscription_;
};
