/*
 * Turns a client's DER certificate request into a signed client certificate, and converts
 * certificates to and from DER. A request has to pass readSignedRequest before issue uses its key,
 * because issue itself doesn't look at the request's signature. issue fills the certificate step
 * by step and signs it last, with the key of the identity held in issuer_. issuedHere later
 * recognises such certificates by that identity's public key and name. Failures come back as null,
 * false or an empty vector.
 */
#include "EnrollmentCertificateIssuer.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <cmath>

namespace peers {
namespace {

// Kept in dotted form because OBJ_txt2obj is called with its second argument set to 1, which
// accepts numeric identifiers only.
constexpr const char* kUserPrincipalNameOid = "1.3.6.1.4.1.311.20.2.3";

// X509_add_ext stores a copy, so the extension built here is freed whether or not adding it
// worked. The position -1 appends, which keeps the extensions in the order of the calls.
bool addExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    if (!extension) return false;
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// The otherName UPN is built as a structure, not as configuration text: a login holding a comma
// or a colon must not be read as more configuration.
bool addPrincipalName(X509* certificate, const std::string& principalName) {
    // The five objects start out owned here. Each successful hand-over below sets the local
    // pointer to null, so the frees at the end release only what nobody else took.
    ASN1_OBJECT* oid = OBJ_txt2obj(kUserPrincipalNameOid, 1);
    ASN1_UTF8STRING* text = ASN1_UTF8STRING_new();
    ASN1_TYPE* value = ASN1_TYPE_new();
    GENERAL_NAME* name = GENERAL_NAME_new();
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    bool ok = oid && text && value && name && names &&
              ASN1_STRING_set(text, principalName.data(), static_cast<int>(principalName.size())) == 1;
    if (ok) {
        ASN1_TYPE_set(value, V_ASN1_UTF8STRING, text);
        text = nullptr;
        // On success the name owns both oid and value. They are cleared before the push, so if the
        // push fails, freeing the name releases them once and not twice.
        ok = GENERAL_NAME_set0_othername(name, oid, value) == 1;
        if (ok) {
            oid = nullptr;
            value = nullptr;
            ok = sk_GENERAL_NAME_push(names, name) > 0;
            if (ok) name = nullptr;
        }
    }
    // The names are encoded into the certificate, not adopted by it, so the list is still freed
    // below together with the name pushed into it.
    if (ok) ok = X509_add1_ext_i2d(certificate, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
    ASN1_OBJECT_free(oid);
    ASN1_UTF8STRING_free(text);
    ASN1_TYPE_free(value);
    GENERAL_NAME_free(name);
    GENERAL_NAMES_free(names);
    return ok;
}

// The request's common name entry, copied as it came (its string type included); an empty
// UTF8String common name when the request has none.
bool copyCommonName(X509_REQ* request, X509_NAME* subject) {
    // The search starts at -1 and stops at the first common name, so further ones in the request
    // are ignored, as are its other subject fields. The entry added to the new subject is a copy,
    // and the request keeps its own.
    X509_NAME* requested = X509_REQ_get_subject_name(request);
    int index = requested ? X509_NAME_get_index_by_NID(requested, NID_commonName, -1) : -1;
    if (index >= 0) return X509_NAME_add_entry(subject, X509_NAME_get_entry(requested, index), -1, 0) == 1;
    return X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(""), 0, -1, 0) == 1;
}

}  // namespace

// The signature made with the request's own key shows that the sender holds the private half. The
// reference takes ownership right after parsing, so the later returns free the request.
RequestRef EnrollmentCertificateIssuer::readSignedRequest(const std::vector<unsigned char>& der) {
    const unsigned char* cursor = der.data();
    X509_REQ* request = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size()));
    if (!request) return nullptr;
    RequestRef owned(request, X509_REQ_free);
    // d2i moves the cursor past what it read. Bytes left over after the request make the whole
    // input unreadable.
    if (cursor != der.data() + der.size()) return nullptr;
    EVP_PKEY* key = X509_REQ_get0_pubkey(request);
    if (!key || X509_REQ_verify(request, key) != 1) return nullptr;
    return owned;
}

X509Ref EnrollmentCertificateIssuer::issue(X509_REQ* request, const std::string& userPrincipalName,
                                           double validityDays) const {
    X509Ref certificate(X509_new(), X509_free);
    X509* cert = certificate.get();
    EVP_PKEY* key = X509_REQ_get0_pubkey(request);
    // X.509 counts versions from zero, so 2 means version 3, the one that allows the extensions
    // added below.
    if (!cert || !key || X509_set_version(cert, 2) != 1) return nullptr;
    PeerCertificateAuthority::setRandomSerial(cert);

    // Kept within a century either way: a lifetime beyond any certificate's stays representable.
    constexpr double kCentury = 36525;
    // NaN and the infinities become 365 days before any arithmetic, since std::lround has no
    // defined result for them.
    double days = std::isfinite(validityDays) ? std::clamp(validityDays, -kCentury, kCentury) : 365;
    long seconds = std::lround(days * 24 * 3600);
    // An already expired certificate still starts before it ends.
    long startOffset = std::min(-3600L, seconds - 3600);
    // Both offsets count from now. One day gives an end of 86400 and a start of -3600, an hour
    // back. Minus one day gives an end of -86400 and a start of -90000, so the certificate was
    // valid for one hour.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert), startOffset) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert), 0, seconds, nullptr))
        return nullptr;
    if (!copyCommonName(request, X509_get_subject_name(cert)) ||
        X509_set_issuer_name(cert, X509_get_subject_name(issuer_.certificate.get())) != 1 ||
        X509_set_pubkey(cert, key) != 1)
        return nullptr;

    // The context tells the extension builder which certificate is the issuer and which the
    // subject. The subject key id is hashed from the public key, so the key has to be set before
    // this point. "keyid:always" makes the call fail when the issuer has no key id to copy.
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer_.certificate.get(), cert, nullptr, nullptr, 0);
    if (!addExtension(cert, &context, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert, &context, NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !addExtension(cert, &context, NID_ext_key_usage, "clientAuth") ||
        !addExtension(cert, &context, NID_subject_key_identifier, "hash") ||
        !addExtension(cert, &context, NID_authority_key_identifier, "keyid:always") ||
        !addPrincipalName(cert, userPrincipalName))
        return nullptr;
    // The signature covers all fields and extensions, so a change made after this line would
    // invalidate it.
    if (!X509_sign(cert, issuer_.key.get(), EVP_sha256())) return nullptr;
    return certificate;
}

// Both the signature and the issuer name have to match. The validity dates play no part, so an
// expired certificate still counts as issued here.
bool EnrollmentCertificateIssuer::issuedHere(X509* certificate) const {
    EVP_PKEY* key = X509_get0_pubkey(issuer_.certificate.get());
    return certificate && key && X509_verify(certificate, key) == 1 &&
           X509_NAME_cmp(X509_get_issuer_name(certificate), X509_get_subject_name(issuer_.certificate.get())) == 0;
}

std::vector<unsigned char> EnrollmentCertificateIssuer::derOf(X509* certificate) {
    // A first call without a buffer only measures. The second writes and advances the pointer it
    // is given, hence the separate cursor.
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return {};
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    return der;
}

X509Ref EnrollmentCertificateIssuer::certificateFromDer(const std::vector<unsigned char>& der) {
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (!certificate) return nullptr;
    X509Ref owned(certificate, X509_free);
    // As with requests, trailing bytes after the certificate are refused.
    if (cursor != der.data() + der.size()) return nullptr;
    return owned;
}

}  // namespace peers
