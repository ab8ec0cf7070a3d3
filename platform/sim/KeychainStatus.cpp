/*
 * Turns a status code into English text: a fixed table covers the listed codes and anything else
 * is shown as its number, so the result is never empty.
 */
#include "platform/KeychainStatus.h"

#include <map>

namespace platform {

std::string KeychainStatusMessage(OSStatus status) {
    // Built during the first call and only read afterwards; C++ lets one thread construct it while
    // others arriving at the same moment wait, so lookups need no lock.
    static const std::map<OSStatus, std::string> messages = {
        {KeychainStatus::success, "No error."},
        {KeychainStatus::param, "One or more parameters passed to a function were not valid."},
        {KeychainStatus::writePermissions, "Write permissions error."},
        {KeychainStatus::allocate, "Failed to allocate memory."},
        {KeychainStatus::authFailed, "The user name or passphrase you entered is not correct."},
        {KeychainStatus::noSuchKeychain, "The specified keychain could not be found."},
        {KeychainStatus::duplicateItem, "The specified item already exists in the keychain."},
        {KeychainStatus::itemNotFound, "The specified item could not be found in the keychain."},
        {KeychainStatus::interactionNotAllowed, "User interaction is not allowed."},
        {KeychainStatus::decode, "Unable to decode the provided data."},
        {KeychainStatus::pkcs12VerifyFailure, "MAC verification failed during PKCS12 import (wrong password?)"},
        {KeychainStatus::unknownFormat, "Unknown format in import."},
        {KeychainStatus::invalidKeyData, "The key data is not valid."},
        {KeychainStatus::dataNotAvailable, "The contents of this item cannot be retrieved."},
    };
    auto it = messages.find(status);
    if (it != messages.end()) return it->second;
    // The number is decimal and keeps its sign, so an unlisted -1 reads "OSStatus -1" and can
    // still be looked up.
    return "OSStatus " + std::to_string(status);
}

}  // namespace platform
