/*
 * Looks up and deletes generic passwords in keychains. The lookup walks the search list and hands
 * back an item reference; the deletion reopens the keychain that the reference names in its
 * keychainPath, so the two share no state beyond the item. Both return plain status codes, and
 * only the deletion logs a failure.
 */
#include "Utils/ZVKeychainUtils.h"
#include "Utils/ZVUtils.h"

platform::OSStatus ZVKeychainUtils::findGenericPassword(const std::string& service,
                                                        const std::optional<std::string>& account,
                                                        platform::KeychainGenericPasswordRef* item) {
    if (item) item->reset();
    if (!account || account->empty()) return platform::KeychainStatus::itemNotFound;
    // Stands when the list is empty or nothing in it opens; otherwise the result is that of the
    // last keychain that could be opened.
    platform::OSStatus status = platform::KeychainStatus::itemNotFound;
    for (const std::string& path : platform::Keychain::searchList()) {
        std::shared_ptr<platform::Keychain> keychain;
        if (platform::Keychain::open(path, &keychain) != platform::KeychainStatus::success) continue;
        status = keychain->findGenericPassword(service, *account, item);
        if (status == platform::KeychainStatus::success) return status;
    }
    return status;
}

platform::OSStatus ZVKeychainUtils::deleteGenericPassword(const platform::KeychainGenericPasswordRef& item) {
    if (!item) return platform::KeychainStatus::param;
    std::shared_ptr<platform::Keychain> keychain;
    platform::OSStatus status = platform::Keychain::open(item->keychainPath, &keychain);
    if (status == platform::KeychainStatus::success) status = keychain->deleteGenericPassword(*item);
    if (status != platform::KeychainStatus::success)
        ZVUtils::TVLLOG(MyTNLogLevelError, "SecKeychainItemDelete Failed: %@", platform::KeychainStatusMessage(status));
    return status;
}
