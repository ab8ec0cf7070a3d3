/*
 * Merges the entries of one wrapper into a single remediation: types accumulate, while address and
 * message are set again by each later entry that has them.
 */
#include "Model/Parser/SysCheck/ZVRemediationActionParserSysCheck.h"

#include "Model/Parser/ZVParsedValue.h"
#include "Model/SysCheck/ZVCheck.h"
#include "Model/SysCheck/ZVRemediationActionSysCheck.h"

ZVRemediationActionParserSysCheck::ZVRemediationActionParserSysCheck(ZVBaseParser* parentDelegate,
                                                                     std::shared_ptr<ZVModelObject> baseObject)
    : ZVWrappedItemsParser(parentDelegate, std::move(baseObject), "remediationActions") {}

bool ZVRemediationActionParserSysCheck::acceptsBaseObject() const { return baseObjectAs<ZVCheck>() != nullptr; }

void ZVRemediationActionParserSysCheck::itemStartElement(std::string_view elementName,
                                                         const ZVXMLAttributes& attributes) {
    if (elementName != ZVCheckRemediationActionElementName) return;
    // Made at the first entry and reused afterwards: entries of type 2 and then 5 call
    // addRemediationActionType with 2 and 5 on one object.
    if (!remediation_) remediation_ = std::make_shared<ZVRemediationActionSysCheck>();
    auto type = attributes.find("type");
    remediation_->addRemediationActionType(
        ZVParsedValue::intValue(type == attributes.end() ? std::nullopt : std::optional<std::string>(type->second)));
}

void ZVRemediationActionParserSysCheck::itemEndElement(std::string_view elementName,
                                                       const std::optional<std::string>& text) {
    if (!remediation_) return;
    // The text is passed on even when there is none, so a later empty "url" still calls the
    // setter, with no value.
    if (elementName == "url") remediation_->setUrl(text);
    else if (elementName == "message") remediation_->setMessage(text);
}

void ZVRemediationActionParserSysCheck::storeIntoBaseObject() {
    if (auto check = baseObjectAs<ZVCheck>()) check->setRemediationAction(remediation_);
}
