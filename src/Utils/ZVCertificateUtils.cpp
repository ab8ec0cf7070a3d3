#include "Utils/ZVCertificateUtils.h"

#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parse(const ZVCertificateBytes& der) {
    if (der.empty()) return nullptr;
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

std::optional<std::string> utf8(const ASN1_STRING* value) {
    if (!value) return std::nullopt;
    unsigned char* out = nullptr;
    int n = ASN1_STRING_to_UTF8(&out, value);
    if (n < 0) return std::nullopt;
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return text;
}

// The first entry of a name with the attribute, as text of at most 255 bytes (the fixed buffer
// the field readers have always used), never ending inside a UTF-8 character.
std::optional<std::string> firstEntry(X509_NAME* name, int nid) {
    int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return std::nullopt;
    std::optional<std::string> text = utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (text && text->size() > 255) {
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80) --cut;
        text->resize(cut);
    }
    return text;
}

std::string oidText(const ASN1_OBJECT* object) {
    char buffer[128];
    int n = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

ZVDistinguishedName distinguishedName(X509_NAME* name) {
    ZVDistinguishedName entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        entries.emplace_back(oidText(X509_NAME_ENTRY_get_object(entry)),
                             utf8(X509_NAME_ENTRY_get_data(entry)).value_or(""));
    }
    return entries;
}

std::string hexOfInteger(const ASN1_INTEGER* integer) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(integer, nullptr);
    if (!bn) return {};
    char* hex = BN_bn2hex(bn);
    std::string text = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

std::vector<unsigned char> bytesOf(const ASN1_OCTET_STRING* octets) {
    return std::vector<unsigned char>(octets->data, octets->data + octets->length);
}

std::string ipText(const ASN1_OCTET_STRING* address) {
    std::string text;
    if (address->length == 4) {
        for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(address->data[i]);
    } else {
        static const char* digits = "0123456789abcdef";
        for (int i = 0; i < address->length; ++i) {
            if (i && i % 2 == 0) text += ':';
            text += digits[address->data[i] >> 4];
            text += digits[address->data[i] & 15];
        }
    }
    return text;
}

// Every otherName entry gives a text, whatever the type of its value: a character string's text
// (the wide string types converted to UTF-8), otherwise the value's own content bytes as they
// stand (an OCTET STRING's bytes, an INTEGER's digits, a structured value's encoding). BOOLEAN,
// NULL and OBJECT IDENTIFIER values carry no content bytes and give an empty text.
std::string otherNameValue(const OTHERNAME* other) {
    const ASN1_TYPE* value = other ? other->value : nullptr;
    if (!value) return {};
    switch (value->type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
        return utf8(value->value.asn1_string).value_or("");
    case V_ASN1_BOOLEAN:
    case V_ASN1_NULL:
    case V_ASN1_OBJECT:
        return {};
    default: {
        const ASN1_STRING* content = value->value.asn1_string;
        if (!content) return {};
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(content)),
                           static_cast<size_t>(ASN1_STRING_length(content)));
    }
    }
}

}  // namespace

std::optional<std::string> ZVCertificateUtils::subjectCommonNameForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    return cert ? firstEntry(X509_get_subject_name(cert.get()), NID_commonName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::issuerCommonNameForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    return cert ? firstEntry(X509_get_issuer_name(cert.get()), NID_commonName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::organizationUnitForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    return cert ? firstEntry(X509_get_subject_name(cert.get()), NID_organizationalUnitName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::SANForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    if (!cert) return std::nullopt;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
    if (!names) return std::nullopt;
    std::optional<std::string> last;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type != GEN_OTHERNAME) continue;
        last = otherNameValue(name->d.otherName);
    }
    GENERAL_NAMES_free(names);
    return last;
}

std::optional<std::string> ZVCertificateUtils::serialNumberForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    if (!cert) return std::nullopt;
    std::string hex = hexOfInteger(X509_get0_serialNumber(cert.get()));
    if (hex.empty()) return std::nullopt;
    return hex;
}

std::optional<ZVCertificateInfo> ZVCertificateUtils::certificateInfoForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    if (!cert) return std::nullopt;
    ZVCertificateInfo info;
    info.commonName = firstEntry(X509_get_subject_name(cert.get()), NID_commonName);
    info.subjectName = distinguishedName(X509_get_subject_name(cert.get()));
    info.issuerName = distinguishedName(X509_get_issuer_name(cert.get()));

    if (auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr))) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
            switch (name->type) {
            case GEN_EMAIL: entries.emplace_back("Email Address", utf8(name->d.rfc822Name).value_or("")); break;
            case GEN_DNS: entries.emplace_back("DNS Name", utf8(name->d.dNSName).value_or("")); break;
            case GEN_URI: entries.emplace_back("URI", utf8(name->d.uniformResourceIdentifier).value_or("")); break;
            case GEN_IPADD: entries.emplace_back("IP Address", ipText(name->d.iPAddress)); break;
            case GEN_OTHERNAME:
                entries.emplace_back("Other Name", otherNameValue(name->d.otherName));
                break;
            case GEN_DIRNAME: {
                char* line = X509_NAME_oneline(name->d.directoryName, nullptr, 0);
                entries.emplace_back("Directory Name", line ? line : "");
                OPENSSL_free(line);
                break;
            }
            default: break;
            }
        }
        GENERAL_NAMES_free(names);
        info.subjectAltName = entries;
    }

    info.serialHex = hexOfInteger(X509_get0_serialNumber(cert.get()));

    std::tm notAfter{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &notAfter) == 1)
        info.invalidityDate = std::chrono::system_clock::from_time_t(timegm(&notAfter));

    if (auto* aki = static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(cert.get(), NID_authority_key_identifier, nullptr, nullptr))) {
        if (aki->keyid) info.authorityKeyIdentifier = bytesOf(aki->keyid);
        if (aki->serial) info.authorityCertificateSerialNumber = hexOfInteger(aki->serial);
        AUTHORITY_KEYID_free(aki);
    }
    if (auto* ski = static_cast<ASN1_OCTET_STRING*>(X509_get_ext_d2i(cert.get(), NID_subject_key_identifier, nullptr, nullptr))) {
        info.subjectKeyIdentifier = bytesOf(ski);
        ASN1_OCTET_STRING_free(ski);
    }
    return info;
}

std::string ZVCertificateUtils::summaryForCertificateData(const ZVCertificateBytes& der) {
    X509Ptr cert = parse(der);
    if (!cert) return "(not a certificate)";
    char* line = X509_NAME_oneline(X509_get_subject_name(cert.get()), nullptr, 0);
    std::string text = line ? line : "";
    OPENSSL_free(line);
    return text;
}
