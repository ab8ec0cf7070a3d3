#include "KeychainTestIdentities.h"

#include <stdexcept>

platform::KeychainIdentityRef addTestIdentity(const std::shared_ptr<platform::Keychain>& keychain,
                                              const pki::TestKey& key, const pki::TestCertificate& certificate,
                                              const std::string& label) {
    if (keychain->addPrivateKey(key.pkcs8Der(), platform::KeychainBytes(label.begin(), label.end()), {}, {}) !=
            platform::KeychainStatus::success ||
        keychain->addCertificate(certificate.der()) != platform::KeychainStatus::success)
        throw std::runtime_error("could not store the test identity " + label);
    platform::KeychainIdentityRef identity;
    platform::KeychainIdentityWithCertificate(certificate.der(), &identity);
    return identity;
}
