#pragma once
#include <string>

// The certificates this Mac trusts as anchors for HTTPS: the system's root certificates and
// every certificate that the System keychain's trust settings mark as a trusted root. HTTPS
// clients of the app trust exactly these, never a bundle of the host they happen to run on.
namespace platform::TrustStore {

// The macOS path of the system's root certificates (one PEM file of the machine).
std::string systemRootsPath();

// All trusted anchors as concatenated PEM certificates (empty when the Mac trusts none).
// Read anew at every call, so a root added while the app runs counts at the next exchange.
std::string trustedRootsPEM();

}  // namespace platform::TrustStore
