/*
 * Fills one EAP block from its child elements and gives it to the enclosing Wi-Fi profile. Plain
 * fields are set here at their end tags, while each certificate sub-tree goes to a child reader
 * that works on the same block object through shared ownership. The profile receives the block
 * only at the EAP end tag, so input that breaks off earlier leaves the profile without this block.
 */
#include "Model/Parser/WLANProfile/ZVEAPParser.h"

#include "Model/Parser/WLANProfile/ZVCertificateParser.h"
#include "Model/Parser/WLANProfile/ZVServerNamesSplitting.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVWLANProfile.h"

// The block must exist before the first end tag, because a certificate child takes it as base
// object at its start tag; a null one would fail acceptsBaseObject and the certificate would be
// skipped.
ZVEAPParser::ZVEAPParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), eap_(std::make_shared<ZVEAP>()) {}

bool ZVEAPParser::acceptsBaseObject() const { return baseObjectAs<ZVWLANProfile>() != nullptr; }

void ZVEAPParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                  const ZVXMLAttributes& attributes) {
    // The EAP start tag, which the hand-over sends here again, does not match and falls through.
    if (elementName == ZVCertificateElementName)
        handOverToChild(parser, makeChild<ZVCertificateParser>(eap_), elementName, attributes);
}

void ZVEAPParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    if (elementName == "eapMethod") eap_->setMethod(std::move(text));
    else if (elementName == "eapPhase2") eap_->setPhase2(std::move(text));
    else if (elementName == "authorId") eap_->setAuthorId(std::move(text));
    else if (elementName == "userDomain") eap_->setUserDomain(std::move(text));
    else if (elementName == "matchText") eap_->setMatchText(std::move(text));
    else if (elementName == "replaceText") eap_->setReplaceText(std::move(text));
    else if (elementName == "anonymousIdentity") eap_->setAnonymousIdentity(std::move(text));
    else if (elementName == "enableServerValidation") eap_->setEnableServerValidation(ZVParsedValue::boolValue(text));
    else if (elementName == "enableFastReconnect") eap_->setEnableFastReconnect(ZVParsedValue::boolValue(text));
    else if (elementName == "allowNewConnections") eap_->setAllowNewConnections(ZVParsedValue::boolValue(text));
    else if (elementName == "innerEapOptional") eap_->setInnerEAPOptional(ZVParsedValue::boolValue(text));
    else if (elementName == "enableQuarantineChecks") eap_->setEnableQuarantineChecks(ZVParsedValue::boolValue(text));
    else if (elementName == "requireCryptoBinding") eap_->setRequireCryptoBinding(ZVParsedValue::boolValue(text));
    else if (elementName == "cacheUserData") eap_->setCacheUserData(ZVParsedValue::boolValue(text));
    else if (elementName == "useRegex") eap_->setUseRegEx(ZVParsedValue::boolValue(text));
    else if (elementName == "authMode") eap_->setAuthMode(ZVParsedValue::intValue(text));
    else if (elementName == "serverNames") {
        // "a;;b" makes three calls, with "a", "" and "b"; a missing text makes none.
        for (auto& name : ZVSplitServerNames(text)) eap_->addTrustedServerName(std::move(name));
    } else if (elementName == ZVEAPElementName) {
        if (auto profile = baseObjectAs<ZVWLANProfile>()) profile->setEap(eap_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
