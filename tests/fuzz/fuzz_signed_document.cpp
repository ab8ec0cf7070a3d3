// The signed-document check and unwrap fed raw bytes, then the reader over what it hands back.
// The trust anchor is the PEM file named by ZV_TRUST_ANCHOR_PATH (scripts/fuzz makes one and
// signs the seed documents with it, so the fuzzer starts from documents that verify).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuietLog.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Utils/ZVCrypto.h"

namespace {
std::string gAnchor;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzQuietLog();
    gAnchor = ZVCrypto::trustAnchorCertificate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto content = ZVCrypto::decryptPKCS7DataString(bytes, gAnchor)) ZVCloudConfigParser::parseDocument(*content);
    return 0;
}
