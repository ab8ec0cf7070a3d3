/*
 * Stores a key and its certificate in a keychain, looks up the identity they form, and for an
 * enrolled user records that identity in the shared actions context.
 */
#include "KeychainTestIdentities.h"

#include <stdexcept>

#include "Model/ZVActionsContext.h"

platform::KeychainIdentityRef addTestIdentity(const std::shared_ptr<platform::Keychain>& keychain,
                                              const pki::TestKey& key, const pki::TestCertificate& certificate,
                                              const std::string& label) {
    // The checks short-circuit: if the key is refused, the certificate is not tried. Either
    // failure throws, so a test stops here and not later on a missing identity.
    if (keychain->addPrivateKey(key.pkcs8Der(), platform::KeychainBytes(label.begin(), label.end()), {}, {}) !=
            platform::KeychainStatus::success ||
        keychain->addCertificate(certificate.der()) != platform::KeychainStatus::success)
        throw std::runtime_error("could not store the test identity " + label);
    platform::KeychainIdentityRef identity;
    platform::KeychainIdentityWithCertificate(certificate.der(), &identity);
    return identity;
}

pki::TestCertificate addEnrolledTestIdentity(const pki::TestAuthority& issuer, const std::string& label) {
    pki::CertificateOptions options;
    // This common name must match the one written to the context entry below.
    options.subject = {{"CN", "jdoe@demo.tornvale.example"}};
    pki::TestCertificate cert = pki::makeCertificate(pki::TestKey::shared(2), options, &issuer.certificate, &issuer.key);
    auto identity = addTestIdentity(platform::Keychain::login(), pki::TestKey::shared(2), cert, label);
    auto& context = ZVActionsContext::sharedContext();
    // The entry is ensured first so that the update has one to fill.
    context.ensureCredentialsForUUID("C1");
    context.updateCredentialsForUUID("C1", [&](ZVCredentialsEntry& e) {
        e.login = "jdoe";
        e.identity = identity;
        e.commonName = "jdoe@demo.tornvale.example";
    });
    return cert;
}
