/*
 * Reads fields out of DER certificates with OpenSSL. Each public reader parses its input afresh
 * into a CertificateParts tree, described by the ASN.1 templates below, and passes pieces of that
 * tree to small helpers that turn them into text or bytes. Results are copies, because the tree is
 * freed when the reader returns. Nothing is cached between calls, so a caller that needs several
 * fields pays for one parse with certificateInfoForCertificateData and for one per field with the
 * single readers.
 */
#include "Utils/ZVCertificateUtils.h"

#include <openssl/asn1t.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace {

// A certificate as the field readers see it: the structure of an X.509 certificate with its
// names, serial number, validity and extensions read, and its public key left as the bytes it
// came in. The library's full parse (d2i_X509) also decodes the public key, through its provider
// machinery, at more than ten times the cost of everything else, and a keychain search reads
// every certificate of the keychain. The structure is the certificate's own, so bytes that are
// not one are refused as the full parse refuses them.
struct PublicKeyInfoParts {
    X509_ALGOR* algorithm;
    ASN1_BIT_STRING* publicKey;
};
// The template drives both decoding and freeing. Its entries must stand in the order of the
// encoding, which need not follow from the struct, and each must name the field's real type.
ASN1_SEQUENCE(PublicKeyInfoParts) = {
    ASN1_SIMPLE(PublicKeyInfoParts, algorithm, X509_ALGOR),
    ASN1_SIMPLE(PublicKeyInfoParts, publicKey, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(PublicKeyInfoParts)

struct SignedPartsOfCertificate {
    // Null when the certificate leaves it out, as are the two unique identifiers and the
    // extensions; the other fields are mandatory.
    ASN1_INTEGER* version;
    ASN1_INTEGER* serialNumber;
    X509_ALGOR* signature;
    X509_NAME* issuer;
    X509_VAL* validity;
    X509_NAME* subject;
    PublicKeyInfoParts* publicKeyInfo;
    ASN1_BIT_STRING* issuerUID;
    ASN1_BIT_STRING* subjectUID;
    STACK_OF(X509_EXTENSION)* extensions;
};
// The number ending an optional entry is its context tag, which is how the decoder tells which of
// them is present. EXP expects the value wrapped inside that tag, IMP expects the tag in place of
// the value's own; mixing them up would make certificates with that field fail to parse.
ASN1_SEQUENCE(SignedPartsOfCertificate) = {
    ASN1_EXP_OPT(SignedPartsOfCertificate, version, ASN1_INTEGER, 0),
    ASN1_SIMPLE(SignedPartsOfCertificate, serialNumber, ASN1_INTEGER),
    ASN1_SIMPLE(SignedPartsOfCertificate, signature, X509_ALGOR),
    ASN1_SIMPLE(SignedPartsOfCertificate, issuer, X509_NAME),
    ASN1_SIMPLE(SignedPartsOfCertificate, validity, X509_VAL),
    ASN1_SIMPLE(SignedPartsOfCertificate, subject, X509_NAME),
    ASN1_SIMPLE(SignedPartsOfCertificate, publicKeyInfo, PublicKeyInfoParts),
    ASN1_IMP_OPT(SignedPartsOfCertificate, issuerUID, ASN1_BIT_STRING, 1),
    ASN1_IMP_OPT(SignedPartsOfCertificate, subjectUID, ASN1_BIT_STRING, 2),
    ASN1_EXP_SEQUENCE_OF_OPT(SignedPartsOfCertificate, extensions, X509_EXTENSION, 3),
} ASN1_SEQUENCE_END(SignedPartsOfCertificate)

struct CertificateParts {
    SignedPartsOfCertificate* signedParts;
    X509_ALGOR* signatureAlgorithm;
    ASN1_BIT_STRING* signature;

    // The accessors lend pointers into the tree, valid while the CertificatePtr lives and not to
    // be freed by the caller. They follow signedParts and validity without a null check because
    // the templates make both mandatory: a parse lacking them fails as a whole.
    X509_NAME* subject() const { return signedParts->subject; }
    X509_NAME* issuer() const { return signedParts->issuer; }
    const ASN1_INTEGER* serialNumber() const { return signedParts->serialNumber; }
    const ASN1_TIME* notAfter() const { return signedParts->validity->notAfter; }
    // The decoded extension, owned by the caller; nullptr when absent.
    void* extension(int nid) const { return X509V3_get_d2i(signedParts->extensions, nid, nullptr, nullptr); }
};
ASN1_SEQUENCE(CertificateParts) = {
    ASN1_SIMPLE(CertificateParts, signedParts, SignedPartsOfCertificate),
    ASN1_SIMPLE(CertificateParts, signatureAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(CertificateParts, signature, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(CertificateParts)

struct CertificatePartsFree {
    // Freeing through the template releases the nested names, integers and extensions too; a plain
    // delete would not.
    void operator()(CertificateParts* parts) const {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(parts), ASN1_ITEM_rptr(CertificateParts));
    }
};
using CertificatePtr = std::unique_ptr<CertificateParts, CertificatePartsFree>;

// Gives null for empty input and for bytes that do not fit the template. Success speaks for the
// structure alone: neither the signature nor the validity period is checked here.
CertificatePtr parse(const ZVCertificateBytes& der) {
    if (der.empty()) return nullptr;
    // The decoder advances the pointer it is given, so it gets a local copy.
    const unsigned char* p = der.data();
    return CertificatePtr(reinterpret_cast<CertificateParts*>(
        ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), ASN1_ITEM_rptr(CertificateParts))));
}

// Converts from whichever string type the certificate used. A null or unconvertible value gives
// nullopt, an empty string gives an empty text.
std::optional<std::string> utf8(const ASN1_STRING* value) {
    if (!value) return std::nullopt;
    unsigned char* out = nullptr;
    int n = ASN1_STRING_to_UTF8(&out, value);
    if (n < 0) return std::nullopt;
    // The length comes from n, not from a terminator, so zero bytes inside the value are kept. The
    // library allocated the buffer, hence OPENSSL_free once the text is copied.
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return text;
}

// The first entry of a name with the attribute, as text of at most 255 bytes (the fixed buffer
// the field readers have always used), never ending inside a UTF-8 character.
std::optional<std::string> firstEntry(X509_NAME* name, int nid) {
    // Starting after position -1 makes the search include entry 0; a negative answer means the
    // attribute was not found.
    int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return std::nullopt;
    std::optional<std::string> text = utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (text && text->size() > 255) {
        // Position cut is the first byte to be dropped. While it is a continuation byte
        // (10xxxxxx), the cut moves back to the character's lead byte: with 254 ASCII bytes and a
        // two-byte character, byte 255 is a continuation, so the cut becomes 254 and the whole
        // character goes.
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80) --cut;
        text->resize(cut);
    }
    return text;
}

std::string oidText(const ASN1_OBJECT* object) {
    char buffer[128];
    // The final 1 asks for dotted digits even where the library knows a name. The returned length
    // is that of the full text, which may exceed the buffer, so it is capped at the 127 characters
    // that fit beside the terminator.
    int n = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

std::string subjectLine(const CertificateParts& cert) {
    // With a null buffer the library allocates the line itself, so it must be released here;
    // OPENSSL_free accepts null if that failed.
    char* line = X509_NAME_oneline(cert.subject(), nullptr, 0);
    std::string text = line ? line : "";
    OPENSSL_free(line);
    return text;
}

// Keeps the certificate's order and repeated attributes, since equality of two names is equality
// of these lists. A value that cannot be converted becomes an empty text so that its entry keeps
// its place.
ZVDistinguishedName distinguishedName(X509_NAME* name) {
    ZVDistinguishedName entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        entries.emplace_back(oidText(X509_NAME_ENTRY_get_object(entry)),
                             utf8(X509_NAME_ENTRY_get_data(entry)).value_or(""));
    }
    return entries;
}

// An empty result means the conversion failed, because zero gives "0";
// serialNumberForCertificateData relies on this to answer nullopt. Both the number and its hex
// text are allocated by the library and released here.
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

// Four bytes are written in dotted decimal. Other lengths are written as hex with a colon before
// each new pair of bytes, leading zeros kept and zero groups not shortened: sixteen bytes
// beginning fe 80 00 00 give a text beginning "fe80:0000".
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
    // The value is a union, and the type tells which member is set, so it must be checked before a
    // member is read.
    switch (value->type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
        return utf8(value->value.asn1_string).value_or("");
    // These must not reach the default branch: a BOOLEAN, for one, is held as a plain integer, and
    // reading it as a string pointer would be invalid.
    case V_ASN1_BOOLEAN:
    case V_ASN1_NULL:
    case V_ASN1_OBJECT:
        return {};
    default: {
        // The remaining types are stored as ASN1_STRING, so their bytes can be copied without
        // conversion; the explicit length keeps zero bytes.
        const ASN1_STRING* content = value->value.asn1_string;
        if (!content) return {};
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(content)),
                           static_cast<size_t>(ASN1_STRING_length(content)));
    }
    }
}

}  // namespace

std::optional<std::string> ZVCertificateUtils::subjectCommonNameForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    return cert ? firstEntry(cert->subject(), NID_commonName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::issuerCommonNameForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    return cert ? firstEntry(cert->issuer(), NID_commonName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::organizationUnitForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    return cert ? firstEntry(cert->subject(), NID_organizationalUnitName) : std::nullopt;
}

std::optional<std::string> ZVCertificateUtils::SANForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    if (!cert) return std::nullopt;
    // The cast must match the type the library decodes for this identifier. Null also comes back
    // when the extension cannot be decoded or occurs more than once, so those cases read as
    // absent.
    auto* names = static_cast<GENERAL_NAMES*>(cert->extension(NID_subject_alt_name));
    if (!names) return std::nullopt;
    // Each otherName overwrites the one before, even with an empty text: values "a" and then "b"
    // give "b", and a final NULL value gives "". Without an otherName entry the result stays
    // nullopt.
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
    CertificatePtr cert = parse(der);
    if (!cert) return std::nullopt;
    std::string hex = hexOfInteger(cert->serialNumber());
    if (hex.empty()) return std::nullopt;
    return hex;
}

std::optional<ZVCertificateInfo> ZVCertificateUtils::certificateInfoForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    if (!cert) return std::nullopt;
    ZVCertificateInfo info;
    info.commonName = firstEntry(cert->subject(), NID_commonName);
    info.subjectName = distinguishedName(cert->subject());
    info.issuerName = distinguishedName(cert->issuer());

    // Entries keep the certificate's order. Kinds not listed in the switch are skipped, so an
    // extension holding nothing else gives an empty list, whereas a missing extension leaves the
    // field unset.
    if (auto* names = static_cast<GENERAL_NAMES*>(cert->extension(NID_subject_alt_name))) {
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

    info.serialHex = hexOfInteger(cert->serialNumber());

    // The library fills the fields in UTC, hence timegm; mktime would shift the moment by the
    // local time zone. An unreadable time leaves the date unset.
    std::tm notAfter{};
    if (ASN1_TIME_to_tm(cert->notAfter(), &notAfter) == 1)
        info.invalidityDate = std::chrono::system_clock::from_time_t(timegm(&notAfter));

    // The key identifier and the issuer's serial number are each optional within this extension,
    // so they are tested separately. The decoded extension belongs to this method and is freed
    // once both are copied.
    if (auto* aki = static_cast<AUTHORITY_KEYID*>(cert->extension(NID_authority_key_identifier))) {
        if (aki->keyid) info.authorityKeyIdentifier = bytesOf(aki->keyid);
        if (aki->serial) info.authorityCertificateSerialNumber = hexOfInteger(aki->serial);
        AUTHORITY_KEYID_free(aki);
    }
    if (auto* ski = static_cast<ASN1_OCTET_STRING*>(cert->extension(NID_subject_key_identifier))) {
        info.subjectKeyIdentifier = bytesOf(ski);
        ASN1_OCTET_STRING_free(ski);
    }
    info.summary = subjectLine(*cert);
    return info;
}

std::string ZVCertificateUtils::summaryForCertificateData(const ZVCertificateBytes& der) {
    CertificatePtr cert = parse(der);
    // Log lines get a fixed text here instead of an empty one, so callers need no case for
    // unparsable bytes.
    if (!cert) return "(not a certificate)";
    return subjectLine(*cert);
}
