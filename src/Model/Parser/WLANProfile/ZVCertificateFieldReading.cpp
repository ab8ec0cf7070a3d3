/*
 * Turns one closed element's name and text into a setter call on the caller's certificate, and
 * keeps no state of its own between calls.
 */
#include "Model/Parser/WLANProfile/ZVCertificateFieldReading.h"

#include "Model/Parser/ZVParsedValue.h"
#include "Model/WLANProfile/ZVCertificateBase.h"

void ZVReadCertificateField(ZVCertificateBase& certificate, std::string_view elementName,
                            std::optional<std::string> text) {
    // At most one branch runs, so the text is moved at most once; absent text reaches the string
    // setters as nullopt, not as "".
    if (elementName == "alias") certificate.setAlias(std::move(text));
    else if (elementName == "fingerPrint") certificate.setFingerPrint(std::move(text));
    else if (elementName == "data") certificate.setData(std::move(text));
    else if (elementName == "useSystemStore") certificate.setUseSystemStore(ZVParsedValue::boolValue(text));
    else if (elementName == "useDpiSSL") certificate.setUseDpiSSL(ZVParsedValue::boolValue(text));
    else if (elementName == "useFirefoxCertStore") certificate.setUseFirefoxCertStore(ZVParsedValue::boolValue(text));
}
