/*
 * Reads a wired EAP block into an object that exists from construction. Certificates are handed to
 * a child reader that appends them to that object, and the remaining fields are converted from
 * their text at their end tags. The closing tag sets the block on the LAN profile and then returns
 * control to the parent.
 */
#include "Model/Parser/LANProfile/ZVEAPParserLAN.h"

#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/Parser/LANProfile/ZVCertificateParserLAN.h"
#include "Model/Parser/WLANProfile/ZVServerNamesSplitting.h"
#include "Model/Parser/ZVParsedValue.h"

ZVEAPParserLAN::ZVEAPParserLAN(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), eap_(std::make_shared<ZVEAPLAN>()) {}

bool ZVEAPParserLAN::acceptsBaseObject() const { return baseObjectAs<ZVLANProfile>() != nullptr; }

void ZVEAPParserLAN::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                     const ZVXMLAttributes& attributes) {
    // Only certificates have a reader of their own. The child gets eap_ as base object, so a
    // certificate is kept even when it comes before the simple fields.
    if (elementName == ZVCertificateLANElementName)
        handOverToChild(parser, makeChild<ZVCertificateParserLAN>(eap_), elementName, attributes);
}

void ZVEAPParserLAN::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    // Taken before the chain for every end tag. The string branches move it into the block, the
    // others only read it, and no second branch can run after a move.
    auto text = takeCurrentString();
    // Strings are stored without a check here, so an unfamiliar method name is kept as it stands.
    // The flags all go through boolValue and "authMode" through intValue. A field whose element is
    // absent keeps the value a new ZVEAPLAN has.
    if (elementName == "eapMethod") eap_->setMethodLAN(std::move(text));
    else if (elementName == "eapPhase2") eap_->setPhase2LAN(std::move(text));
    else if (elementName == "authorId") eap_->setAuthorIdLAN(std::move(text));
    else if (elementName == "userDomain") eap_->setUserDomainLAN(std::move(text));
    else if (elementName == "anonymousIdentity") eap_->setAnonymousIdentityLAN(std::move(text));
    else if (elementName == "enableServerValidation") eap_->setEnableServerValidationLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "enableFastReconnect") eap_->setEnableFastReconnectLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "allowNewConnections") eap_->setAllowNewConnectionsLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "innerEapOptional") eap_->setInnerEAPOptionalLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "enableQuarantineChecks") eap_->setEnableQuarantineChecksLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "requireCryptoBinding") eap_->setRequireCryptoBindingLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "cacheUserData") eap_->setCacheUserDataLAN(ZVParsedValue::boolValue(text));
    else if (elementName == "authMode") eap_->setAuthModeLAN(ZVParsedValue::intValue(text));
    else if (elementName == "serverNames") {
        // One element can hold several names, and each is added separately; a second "serverNames"
        // element adds to the list through the same call. The split result lives until the loop
        // ends, so moving the names out of it is fine, and an empty result adds nothing.
        for (auto& name : ZVSplitServerNames(text)) eap_->addTrustedServerNameLAN(std::move(name));
    } else if (elementName == ZVEAPLANElementName) {
        // The block is set on the profile before control goes back, and an empty element still
        // sets a block with its initial values.
        if (auto profile = baseObjectAs<ZVLANProfile>()) profile->setEapLAN(eap_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
