/*
 * Reads the enrollment settings of a credentials entry. Start tags matter only for "certificate",
 * which goes to a child reader that appends to the shared enrollment object; the other fields are
 * converted from their text at the end tag. The closing "TLSEnrollment" tag stores the object in
 * the credentials and then returns control to the parent.
 */
#include "Model/Parser/Credentials/ZVTLSEnrollmentParser.h"

#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/Parser/Credentials/ZVCACertificateParser.h"
#include "Model/Parser/ZVParsedValue.h"

ZVTLSEnrollmentParser::ZVTLSEnrollmentParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVBaseParser(parentDelegate, std::move(baseObject)), parsedEnrollment_(std::make_shared<ZVTLSEnrollment>()) {}

bool ZVTLSEnrollmentParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCredentials>() != nullptr;
}

void ZVTLSEnrollmentParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                            const ZVXMLAttributes& attributes) {
    // No start tag is treated specially, since the enrollment already exists. For names other than
    // "certificate" the child passed on is null.
    handOverToChild(parser, parserForElement(elementName), elementName, attributes);
}

std::shared_ptr<ZVBaseParser> ZVTLSEnrollmentParser::parserForElement(std::string_view elementName) {
    if (elementName == "certificate") return makeChild<ZVCACertificateParser>(parsedEnrollment_);
    return nullptr;
}

void ZVTLSEnrollmentParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto& enrollment = *parsedEnrollment_;
    // Taken once before the chain, in which a single branch at most moves or converts it.
    auto text = takeCurrentString();
    // Strings are stored as read and the numeric fields go through longLongValue. The two flags
    // use lenientBoolValue, whereas the flags of the surrounding credentials use boolValue, so the
    // two readers should not be assumed to accept the same spellings.
    if (elementName == "URL") enrollment.setUrl(std::move(text));
    else if (elementName == "CAIdentity") enrollment.setCaIdentity(std::move(text));
    else if (elementName == "webSSOUrl") enrollment.setWebSSOUrl(std::move(text));
    else if (elementName == "protocol") enrollment.setProtocol(ZVParsedValue::longLongValue(text));
    else if (elementName == "keySize") enrollment.setKeySize(ZVParsedValue::longLongValue(text));
    else if (elementName == "SANType") enrollment.setSanType(ZVParsedValue::longLongValue(text));
    else if (elementName == "minimalRemainingValidity")
        enrollment.setMinimalRemainingValidity(ZVParsedValue::longLongValue(text));
    else if (elementName == "allowExistingCertificateReuse")
        enrollment.setAllowExistingCertificateReuse(ZVParsedValue::lenientBoolValue(text));
    else if (elementName == "checkForRevocation")
        enrollment.setCheckForRevocation(ZVParsedValue::lenientBoolValue(text));
    else if (elementName == "TLSEnrollment") {
        // The certificates were added by their child readers by this time, so the credentials
        // receive the enrollment with its list in place.
        if (auto credentials = baseObjectAs<ZVCredentials>()) credentials->setTlsEnrollment(parsedEnrollment_);
        handBackToParent(parser);
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
