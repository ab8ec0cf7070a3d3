#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Single fields of a DER-encoded X.509 certificate, read with the cryptography library. Every
// reader answers nil for bytes that are not a certificate and for an absent field, and never logs.
using ZVCertificateBytes = std::vector<unsigned char>;

// A distinguished name as the platform's certificate-value reader gives it: the ordered list of
// (attribute OID in dotted form, value). Equal lists mean equal names.
using ZVDistinguishedName = std::vector<std::pair<std::string, std::string>>;

// The main fields of one certificate (the certificate-information dictionary of an identity).
// A field the certificate lacks stays empty.
struct ZVCertificateInfo {
    std::optional<std::string> commonName;  // the subject's first common name
    std::optional<ZVDistinguishedName> subjectName;
    std::optional<ZVDistinguishedName> issuerName;
    // The subject alternative names as (kind, value): "Email Address", "DNS Name", "URI",
    // "IP Address", "Other Name", "Directory Name".
    std::optional<std::vector<std::pair<std::string, std::string>>> subjectAltName;
    std::optional<std::string> serialHex;
    // When the certificate stops being valid (its notAfter).
    std::optional<std::chrono::system_clock::time_point> invalidityDate;
    std::optional<std::vector<unsigned char>> authorityKeyIdentifier;
    std::optional<std::string> authorityCertificateSerialNumber;
    std::optional<std::vector<unsigned char>> subjectKeyIdentifier;
    // The subject in one line, as summaryForCertificateData gives it: for log lines, so a
    // certificate read once need not be parsed again to be named.
    std::string summary;
};

class ZVCertificateUtils {
public:
    ZVCertificateUtils() = delete;

    // The first commonName / organizationalUnitName of the subject (issuer), cut at 255 bytes.
    static std::optional<std::string> subjectCommonNameForCertificateData(const ZVCertificateBytes& der);
    static std::optional<std::string> issuerCommonNameForCertificateData(const ZVCertificateBytes& der);
    static std::optional<std::string> organizationUnitForCertificateData(const ZVCertificateBytes& der);
    // The value of the last otherName entry of the subject alternative name.
    static std::optional<std::string> SANForCertificateData(const ZVCertificateBytes& der);
    // The serial number as the library writes it in upper-case hexadecimal: whole bytes, so a
    // serial of 1 is "01" and 0xA1B is "0A1B"; zero is "0", a negative serial starts with "-".
    static std::optional<std::string> serialNumberForCertificateData(const ZVCertificateBytes& der);

    // All fields at once; nil when the bytes are not a certificate.
    static std::optional<ZVCertificateInfo> certificateInfoForCertificateData(const ZVCertificateBytes& der);
    // A short description of the certificate for log lines: its subject in one line.
    static std::string summaryForCertificateData(const ZVCertificateBytes& der);
};
