/*
 * Gathers three dates into a ZVSubscription that is made with the reader. Each date is converted
 * when its own end tag arrives, and the closing subscription tag stores the object in the
 * ZVCloudConfig and hands back.
 */
#include "Model/Parser/ZVSubscriptionParser.h"

#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVSubscription.h"

ZVSubscriptionParser::ZVSubscriptionParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), resultSubscription_(std::make_shared<ZVSubscription>()) {}

bool ZVSubscriptionParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCloudConfig>() != nullptr;
}

void ZVSubscriptionParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Read as a double because millisecond counts exceed 32 bits: 1700000000000 is held exactly,
    // where intValue would stop at 2147483647. An absent text reads as 0.
    auto date = [this] { return ZVExtensions::dateWithTimestamp(ZVParsedValue::doubleValue(currentString())); };
    if (elementName == "purchaseDate") {
        resultSubscription_->setPurchaseDate(date());
    } else if (elementName == "expireDate") {
        resultSubscription_->setPurchaseExpireDate(date());
    } else if (elementName == "supportExpireDate") {
        resultSubscription_->setSupportExpireDate(date());
    } else if (elementName == ZVSubscriptionElementName) {
        if (auto config = baseObjectAs<ZVCloudConfig>()) config->setSubscription(resultSubscription_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
