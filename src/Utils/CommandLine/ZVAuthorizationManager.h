#pragma once
#include <memory>
#include <mutex>

#include "Utils/ZVError.h"
#include "platform/Authorization.h"

// The run's one administrator authorization; null when none is held.
using ZVAuthorization = std::shared_ptr<const platform::Authorization::Ref>;

// Holds the administrator authorization ("system.privilege.admin") for the whole process. The
// administrator prompt is shown the first time the right is needed; after a success it is never
// shown again, after a failure (cancel, wrong password) the next request asks again.
class ZVAuthorizationManager {
public:
    static std::shared_ptr<ZVAuthorizationManager> sharedManager();

    // The shared manager's authorization, asking for it when not yet held; null on failure.
    static ZVAuthorization authorization();

    // What `authorization` does on one manager (its instance form).
    ZVAuthorization obtainAuthorization();

    // The failure of the last attempt ("ZVAuthorizationDomain", 2306, {"message": "wrong password"});
    // null after a success.
    ZVErrorPtr currentAuthorizationError() const;

    // Tests start every case without a held authorization.
    static void resetForTesting();

private:
    ZVAuthorizationManager() = default;

    mutable std::mutex mutex_;  // guards the two fields, never held while the prompt is up
    ZVAuthorization authorization_;
    ZVErrorPtr currentAuthorizationError_;
};
