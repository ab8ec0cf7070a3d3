#pragma once
#include <cstdint>
#include <string>

// The keychain's status codes, with the values the platform gives them, and their texts.
namespace platform {

using OSStatus = std::int32_t;

namespace KeychainStatus {
constexpr OSStatus success = 0;
constexpr OSStatus param = -50;
constexpr OSStatus writePermissions = -61;
constexpr OSStatus allocate = -108;
constexpr OSStatus authFailed = -25293;
constexpr OSStatus noSuchKeychain = -25294;
constexpr OSStatus duplicateItem = -25299;
constexpr OSStatus itemNotFound = -25300;
constexpr OSStatus interactionNotAllowed = -25308;
constexpr OSStatus decode = -26275;
constexpr OSStatus pkcs12VerifyFailure = -25264;
constexpr OSStatus unknownFormat = -25257;
constexpr OSStatus invalidKeyData = -67677;
constexpr OSStatus dataNotAvailable = -25316;
}  // namespace KeychainStatus

// The platform's message for a status (the text SecCopyErrorMessageString gives).
std::string KeychainStatusMessage(OSStatus status);

}  // namespace platform
