// The document reader fed raw bytes: any input must end in a configuration or a parse failure,
// never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuietLog.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVCloudConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ZVErrorPtr error;
    auto config = ZVCloudConfigParser::parseDocument(bytes, &error);
    // The customizations are looked up right after a load; they must hold up too.
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(config);
    ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
    return 0;
}
