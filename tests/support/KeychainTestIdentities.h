#pragma once
#include <memory>
#include <string>

#include "PkiTestAuthority.h"
#include "platform/Keychain.h"

// Puts an identity straight into a keychain of the simulated Mac: the key under the label (raw
// bytes, so a label with a trailing NUL can be made) and the certificate beside it.
platform::KeychainIdentityRef addTestIdentity(const std::shared_ptr<platform::Keychain>& keychain,
                                              const pki::TestKey& key, const pki::TestCertificate& certificate,
                                              const std::string& label);

// The identity a credentials action ("C1", login "jdoe") leaves for the network actions: a
// certificate for jdoe@demo.tornvale.example issued by `issuer` (test key 2) in the login keychain
// under `label`, named in the run-time context. Returns the certificate.
pki::TestCertificate addEnrolledTestIdentity(const pki::TestAuthority& issuer, const std::string& label);
