// The signed-document check and unwrap fed raw bytes, then the reader over what it hands back.
// The trust anchor is the PEM file named by ZV_TRUST_ANCHOR_PATH (scripts/fuzz makes one and
// signs the seed documents with it, so the fuzzer starts from documents that verify).
#include <string>

#include "FuzzQuietLog.h"
#include "FuzzTargets.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Utils/ZVCrypto.h"

int fuzz_signed_document(const uint8_t* data, size_t size) {
    static const bool quiet = fuzzQuietLog();
    static const std::string anchor = ZVCrypto::trustAnchorCertificate();
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto content = ZVCrypto::decryptPKCS7DataString(bytes, anchor)) ZVCloudConfigParser::parseDocument(*content);
    return 0;
}
