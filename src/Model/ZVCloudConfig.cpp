/*
 * Reaches a document's actions through its device configuration, so callers can loop over the
 * result without null checks.
 */
#include "Model/ZVCloudConfig.h"

#include "Model/ZVConfiguration.h"

const std::vector<std::shared_ptr<ZVAction>>& ZVCloudConfig::actionsOf(const std::shared_ptr<ZVCloudConfig>& document) {
    // Static because a reference is returned; a local vector would be gone by then.
    static const std::vector<std::shared_ptr<ZVAction>> none;
    if (!document || !document->deviceConfigurations()) return none;
    return document->deviceConfigurations()->actions();
}
