#pragma once
#include <optional>
#include <string>
#include <string_view>

class ZVCertificateBase;

// Applies the text of one end tag inside a "certificate" element to a certificate: "alias",
// "fingerPrint" and "data" as text; "useSystemStore", "useDpiSSL" and "useFirefoxCertStore" by
// the document's boolean reading. Other names change nothing. Shared by the Wi-Fi and the wired
// certificate readers, which differ only in where they store the certificate.
void ZVReadCertificateField(ZVCertificateBase& certificate, std::string_view elementName,
                            std::optional<std::string> text);
