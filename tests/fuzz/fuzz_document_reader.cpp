// The document reader fed raw bytes: any input must end in a configuration or a parse failure,
// never a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuietLog.h"
#include "Model/Parser/ZVCloudConfigParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ZVErrorPtr error;
    ZVCloudConfigParser::parseDocument(bytes, &error);
    return 0;
}
