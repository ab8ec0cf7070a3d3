/*
 * Keeps one administrator authorization for the process and asks for it when it is first needed.
 * authorization goes through the shared manager to obtainAuthorization, which returns a held right
 * at once and otherwise calls the platform, then stores the right or the error. gSharedMutex
 * guards the shared pointer, and each manager's mutex_ guards its own right and error.
 */
#include "Utils/CommandLine/ZVAuthorizationManager.h"

#include "Utils/ZVUtils.h"

namespace {
constexpr const char* kAdminRight = "system.privilege.admin";
constexpr int kRightsFlags = platform::Authorization::kAuthorizationFlagInteractionAllowed |
                             platform::Authorization::kAuthorizationFlagExtendRights |
                             platform::Authorization::kAuthorizationFlagPreAuthorize;  // 19

std::mutex gSharedMutex;
std::shared_ptr<ZVAuthorizationManager> gShared;
}  // namespace

std::shared_ptr<ZVAuthorizationManager> ZVAuthorizationManager::sharedManager() {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    // The constructor is private, so make_shared could not reach it.
    if (!gShared) gShared.reset(new ZVAuthorizationManager());
    return gShared;
}

ZVAuthorization ZVAuthorizationManager::authorization() {
    return sharedManager()->obtainAuthorization();
}

ZVAuthorization ZVAuthorizationManager::obtainAuthorization() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (authorization_) return authorization_;
    }
    // The prompt may wait on the main thread, so no lock is held while it is up.
    ZVAuthorization obtained;
    int status = platform::Authorization::obtainRight(kAdminRight, kRightsFlags, &obtained);
    std::lock_guard<std::mutex> guard(mutex_);
    if (status == platform::Authorization::errAuthorizationSuccess && obtained) {
        // Two threads can both pass the first check and both ask; the right stored first is kept,
        // and both get that one.
        if (!authorization_) authorization_ = obtained;
        currentAuthorizationError_ = nullptr;
        return authorization_;
    }
    ZVNSLog("SFAuthorization error: %@", platform::Authorization::statusDescription(status));
    // A cancel gets the same text: callers only tell "no rights" from "rights".
    currentAuthorizationError_ = ZVMakeError("ZVAuthorizationDomain", 2306, {{"message", "wrong password"}});
    // Null, unless another thread obtained the right while this prompt was up.
    return authorization_;
}

ZVErrorPtr ZVAuthorizationManager::currentAuthorizationError() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return currentAuthorizationError_;
}

void ZVAuthorizationManager::resetForTesting() {
    // A caller still holding the old manager keeps it alive; the next sharedManager call makes a
    // new one.
    std::lock_guard<std::mutex> guard(gSharedMutex);
    gShared.reset();
}
