#pragma once
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "PeerCertificateAuthority.h"

namespace peers {

using RequestRef = std::shared_ptr<X509_REQ>;

// Client certificates from the app's PKCS#10 requests, issued by the peers' intermediate.
class EnrollmentCertificateIssuer {
public:
    explicit EnrollmentCertificateIssuer(PeerIdentity issuer) : issuer_(std::move(issuer)) {}

    // The DER request, when it reads and is signed by the key it carries; nullptr otherwise.
    static RequestRef readSignedRequest(const std::vector<unsigned char>& der);

    // A certificate for the request's key: the request's common name as the subject, the user
    // principal name as the subject alternative name's otherName (so the two differ), client
    // authentication as its only extended usage, the authority key id of the intermediate, and
    // an expiry `validityDays` from now. nullptr when OpenSSL fails.
    X509Ref issue(X509_REQ* request, const std::string& userPrincipalName, double validityDays) const;

    // True when `certificate` carries the intermediate's signature.
    bool issuedHere(X509* certificate) const;

    // The issuer's certificate, sent after the issued one.
    X509Ref issuerCertificate() const { return issuer_.certificate; }

    static std::vector<unsigned char> derOf(X509* certificate);
    static X509Ref certificateFromDer(const std::vector<unsigned char>& der);

private:
    PeerIdentity issuer_;
};

}  // namespace peers
