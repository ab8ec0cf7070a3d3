#pragma once
#include <optional>
#include <string>
#include <vector>

#include "KeychainCrypto.h"
#include "platform/KeychainStatus.h"

// Reading a PKCS#12 file for `security import`: the MAC is checked with the password, then the
// key and certificates are unpacked, with the key bag's friendlyName, which becomes the key's
// label. Files made by older libraries use triple-DES, 40-bit RC2 and a SHA-1 MAC, so the
// library's legacy algorithms are loaded first.
namespace simtools::security {

struct Pkcs12Contents {
    simmac::keychain::PKeyPtr key;
    std::optional<std::string> keyFriendlyName;
    std::vector<simmac::keychain::X509Ptr> certificates;
};

// pkcs12VerifyFailure for a wrong password, decode for bytes that are not a PKCS#12.
platform::OSStatus readPkcs12(const std::vector<unsigned char>& bytes, const std::string& password,
                              Pkcs12Contents* out);

}  // namespace simtools::security
