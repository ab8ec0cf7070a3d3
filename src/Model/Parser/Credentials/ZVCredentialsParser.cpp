/*
 * Turns one "credentials" element into an object and appends it to the credentials action. The
 * start tag creates the object and reads its type; simple fields are filled from their text at
 * each end tag, while TLS enrollment and certificate pinning go to child readers that write into
 * the same object. The closing tag adds it to the action and then returns control to the parent.
 */
#include "Model/Parser/Credentials/ZVCredentialsParser.h"

#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Parser/Credentials/ZVCertificatePinningParser.h"
#include "Model/Parser/Credentials/ZVTLSEnrollmentParser.h"
#include "Model/Parser/ZVParsedValue.h"

ZVCredentialsParser::ZVCredentialsParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)) {}

bool ZVCredentialsParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCredentialsAction>() != nullptr;
}

void ZVCredentialsParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                          const ZVXMLAttributes& attributes) {
    if (elementName == "credentials") {
        parsedCredentials_ = std::make_shared<ZVCredentials>();
        auto type = attributes.find("type");
        // Without the attribute setType is not called, so the type keeps whatever value a new
        // ZVCredentials starts with.
        if (type != attributes.end())
            parsedCredentials_->setType(static_cast<uint64_t>(ZVParsedValue::longLongValue(type->second)));
        return;
    }
    if (!parsedCredentials_) return;
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

// Both children get the credentials as base object and store their own result there. The names
// handled as plain text in didEndElement give null.
std::shared_ptr<ZVBaseParser> ZVCredentialsParser::parserForElement(std::string_view elementName) {
    if (elementName == "TLSEnrollment") return makeChild<ZVTLSEnrollmentParser>(parsedCredentials_);
    if (elementName == "certificatePinning") return makeChild<ZVCertificatePinningParser>(parsedCredentials_);
    return nullptr;
}

void ZVCredentialsParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (parsedCredentials_) {
        auto& credentials = *parsedCredentials_;
        // Taken once for every end tag, whichever name it has. The else-if chain lets at most one
        // branch move the text away, so it is never used after a move.
        auto text = takeCurrentString();
        // Element and property names differ in places: "userDomain" fills the domain name and
        // "prompt" the requiresPrompt flag. "TLSMode" is read as a boolean, not as a number. An
        // element that does not occur leaves its property untouched.
        if (elementName == "UUID") credentials.setUuid(std::move(text));
        else if (elementName == "privateKeyNameMacOS") credentials.setPrivateKeyNameMacOS(std::move(text));
        else if (elementName == "userDomain") credentials.setDomainName(std::move(text));
        else if (elementName == "pattern") credentials.setPattern(std::move(text));
        else if (elementName == "matchText") credentials.setMatchText(std::move(text));
        else if (elementName == "replaceText") credentials.setReplaceText(std::move(text));
        else if (elementName == "PSK") credentials.setPsk(std::move(text));
        else if (elementName == "TLSMode") credentials.setTlsMode(ZVParsedValue::boolValue(text));
        else if (elementName == "useRegex") credentials.setUseRegEx(ZVParsedValue::boolValue(text));
        else if (elementName == "prompt") credentials.setRequiresPrompt(ZVParsedValue::boolValue(text));
    }
    // Stands outside the null check above so that control returns to the parent even when no
    // credentials object was made.
    if (elementName == "credentials") {
        if (auto action = baseObjectAs<ZVCredentialsAction>(); action && parsedCredentials_)
            action->addCredentials(parsedCredentials_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
